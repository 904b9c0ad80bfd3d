#!/usr/bin/env bash
# Installs what is needed, builds from scratch and runs every test: once with gcc, warnings as
# errors, and once with clang under AddressSanitizer and UndefinedBehaviorSanitizer; then runs
# the fuzz targets for a bounded time.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

install_packages

plain="$Z9_ROOT/build/ci-plain"
asan="$Z9_ROOT/build/ci-asan"

build_tree "$plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZ9_WERROR=ON -DCMAKE_CXX_COMPILER=g++
echo "== tests (gcc)"
ctest --test-dir "$plain" --output-on-failure -j "${Z9_JOBS:-2}"

build_tree "$asan" -DCMAKE_BUILD_TYPE=Debug -DZ9_SANITIZE=ON -DZ9_WERROR=ON \
    -DCMAKE_CXX_COMPILER=clang++
echo "== tests (clang, ASan+UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan" --output-on-failure -j "${Z9_JOBS:-2}"

# Every fuzz target for a bounded time (Z9_FUZZ_SECONDS, default 60 each) with ASan+UBSan.
"$Z9_ROOT/scripts/fuzz.sh" "${Z9_FUZZ_SECONDS:-60}"

echo "== all tests passed"
