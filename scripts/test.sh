#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: once with gcc, warnings as errors, and
# once with clang under AddressSanitizer and UndefinedBehaviorSanitizer; checks the core and the
# tools with clang-tidy; then cross-builds for Windows and runs those tests under Wine; then runs
# the fuzz targets for a bounded time. The builds are incremental; `--clean` builds from scratch.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"

fuzz_args=()
for arg in "$@"; do
    case $arg in
        --clean)
            Z9_FROM_SCRATCH=1
            fuzz_args=(--clean)
            ;;
        *)
            echo "usage: $0 [--clean]" >&2
            exit 2
            ;;
    esac
done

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

# The checks of .clang-tidy on the core and the tools, warnings as errors, with the clang
# tree's compile commands; only the findings are shown.
echo "== clang-tidy (core and tools)"
if ! run-clang-tidy-14 -p "$asan" -j "${Z9_JOBS:-2}" -quiet "^$Z9_ROOT/(src/core|tools)/" \
    >"$asan/clang-tidy.log" 2>&1; then
    grep -E -A3 '(warning|error): ' "$asan/clang-tidy.log" >&2 || cat "$asan/clang-tidy.log" >&2
    exit 1
fi

# The Windows build: cross-built with MinGW-w64, its tests and z9ctl.exe run under Wine.
"$Z9_ROOT/scripts/test_windows.sh" "${fuzz_args[@]}"

# Every fuzz target for a bounded time (Z9_FUZZ_SECONDS, default 60 each) with ASan+UBSan.
"$Z9_ROOT/scripts/fuzz.sh" "${fuzz_args[@]}" "${Z9_FUZZ_SECONDS:-60}"

echo "== all tests passed"
