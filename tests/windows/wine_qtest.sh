#!/usr/bin/env bash
# Runs a Qt Test program of the Windows build under Wine and prints its report. Without a
# console, Qt Test on Windows sends a report meant for the standard output to the debugger
# only, so the report goes to a file, shown here once the program ends.
#   wine_qtest.sh WINE PROGRAM.exe [test arguments...]
set -uo pipefail
wine=$1
program=$2
shift 2
report=$(mktemp)
trap 'rm -f "$report"' EXIT
"$wine" "$program" -o "Z:${report//\//\\},txt" "$@"
status=$?
tr -d '\r' <"$report" | grep -v 'EnableNonClientDpiScaling() failed'
exit "$status"
