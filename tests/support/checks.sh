# Shared by the shell tests: a failed check is said and counted, and the test goes on, so that
# one run names every failure.
# shellcheck shell=bash

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Ends the test: status 1 after any failure, else `message` and 0.
finish_checks() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures failure(s)" >&2
        exit 1
    fi
    echo "$1"
}
