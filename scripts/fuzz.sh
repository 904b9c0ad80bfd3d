#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz (only what changed; --clean from scratch) and runs each for SECONDS (default 60) on
# a scratch copy of its seed corpus in fuzz/corpus, so the repository's corpus stays as it is.
# Fails on the first target that finds a crash, a leak, undefined behaviour or a time-out; the
# input that did it is kept in build/fuzz/findings/<target>/.
#
# Usage: scripts/fuzz.sh [--clean] [SECONDS]
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"

if [ "${1:-}" = --clean ]; then
    Z9_FROM_SCRATCH=1
    shift
fi
seconds=${1:-60}
if [ $# -gt 1 ] || ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [--clean] [SECONDS]" >&2
    exit 2
fi

tree="$Z9_ROOT/build/fuzz"
targets=(z9_fuzz_tagged_file z9_fuzz_protocol z9_fuzz_panel z9_fuzz_edit_text)

build_tree "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DZ9_SANITIZE=ON -DZ9_BUILD_FUZZERS=ON -DZ9_BUILD_GUI=OFF -DZ9_BUILD_TESTS=OFF \
    -DZ9_BUILD_BENCH=OFF

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for target in "${targets[@]}"; do
    name=${target#z9_fuzz_}
    work="$tree/corpus/$name"
    findings="$tree/findings/$name"
    rm -rf "$work" "$findings"
    mkdir -p "$work" "$findings"
    cp "$Z9_ROOT/fuzz/corpus/$name"/* "$work"/
    echo "== fuzzing $name for ${seconds}s"
    if ! "$tree/fuzz/$target" "$work" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
        >"$tree/$name.log" 2>&1; then
        tail -n 60 "$tree/$name.log"
        echo "== $name: FAILED, input kept in $findings" >&2
        exit 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$tree/$name.log" || true
done
echo "== all fuzz targets ran clean"
