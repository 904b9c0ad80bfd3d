#!/usr/bin/env bash
# The Windows installer end to end under Wine on an X display of its own (Xvfb), in a copy of
# the tests' prefix: a silent install into a temporary folder; the installed z9tool.exe
# --version; the installed program opening a backup without a unit, its window titled with
# the file (a screenshot and the time to the window are kept in OUT); with COM5 linked to
# z9sim's pseudo-terminal, a value typed into the panel reaching the unit's EEPROM; a silent
# uninstall removing the installed files and nothing else.
#   wine_installer_test.sh SETUP_EXE HOST_BUILD_DIR WINE VERSION OUT  (WINEPREFIX: the tests' prefix)
set -euo pipefail
setup=$(realpath "$1")
host=$(realpath "$2")
wine=$3
version=$4
out=$(realpath -m "$5")
: "${WINEPREFIX:?WINEPREFIX must name the prefix made for the tests}"
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    WINEPREFIX=$work/prefix "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

# The display first: Wine's desktop process keeps the one its first program saw.
fds=$work/displayfd
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fds" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$fds" ] && break
    sleep 0.05
done
export DISPLAY=":$(head -1 "$fds")"

# A prefix of this test's own: the installer writes the machine's registry.
# (Other tests may be using the prefix meanwhile: their temporary files come and go.)
cp -a "$WINEPREFIX" "$work/prefix" 2>/dev/null || true
rm -rf "$work/prefix/drive_c/users/"*/Temp/*
[ -f "$work/prefix/system.reg" ] || { echo "no prefix copied from $WINEPREFIX" >&2; exit 1; }
export WINEPREFIX=$work/prefix WINEDEBUG=-all
unset WINEPATH QT_PLUGIN_PATH
# (The copy may predate the registry's last flush: the fonts that stand in for Arial and
# Courier New again.)
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ \
    /d 'Liberation Sans' /f </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /t REG_SZ \
    /d 'Liberation Mono' /f </dev/null >/dev/null 2>&1


# --- silent install ---------------------------------------------------------------------------
# (/D= takes the rest of the command line unquoted, and Wine quotes an argument with spaces.)
target='C:\Z9ToolTest'
installed=$WINEPREFIX/drive_c/Z9ToolTest
started=$SECONDS
"$wine" "$setup" /S "/D=$target" </dev/null >/dev/null 2>&1 || fail "the installer exited with $?"
for file in z9tool.exe z9ctl.exe uninstall.exe Qt6Core.dll Qt6Widgets.dll libstdc++-6.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_de.qm \
    licences/LGPL-3.txt licences/Qt-source.txt; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Z9Tool.lnk" ] ||
    fail "no Start-menu entry"
association=$("$wine" reg query 'HKLM\Software\Classes\Z9Tool.BackupFile\shell\open\command' /ve 2>/dev/null | tr -d '\r')
[[ $association == *'z9tool.exe" "%1"'* ]] || fail ".z9b does not open with z9tool: $association"
"$wine" reg query 'HKLM\Software\Classes\.z9j' /ve 2>/dev/null | grep -q Z9Tool.JobFile ||
    fail ".z9j is not associated"
[ "$failures" = 0 ] && echo "ok: silent install ($((SECONDS - started)) s)"

exe="$target\\z9tool.exe"
said=$("$wine" "$exe" --version 2>&1 | tr -d '\r')
[ "$said" = "Z9Tool $version" ] || fail "--version said: $said"
# Help is printed too, never put in a message box (which would wait for a click here).
for option in --help --help-all; do
    said=$(timeout 30 "$wine" "$exe" "$option" 2>&1 | tr -d '\r') || true
    [[ $said == *"--port"* ]] || fail "$option said: ${said:0:200}"
done

# wait_window TITLE SECONDS: the window's id once a window of exactly that title is shown.
wait_window() {
    local id
    for _ in $(seq $(($2 * 20))); do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# --- a backup without a unit ------------------------------------------------------------------
cp "$(dirname "$0")/../../resources/sample.z9b" "$work/unit.z9b"
start_ns=$(date +%s%N)
"$wine" "$exe" "Z:${work//\//\\}\\unit.z9b" </dev/null >"$work/offline.log" 2>&1 &
pids+=($!)
if window=$(wait_window "Z9Tool $version - unit.z9b" 30); then
    echo "ok: the backup's window in $((($(date +%s%N) - start_ns) / 1000000)) ms (cold start)"
    sleep 1
    import -window root "$out/offline.png" 2>/dev/null || true
else
    import -window root "$out/offline-failed.png" 2>/dev/null || true
    fail "no window titled with the backup; the program said: $(tr -d "\r" <"$work/offline.log" | head -5)"
fi
kill "${pids[-1]}" 2>/dev/null || true
wait "${pids[-1]}" 2>/dev/null || true

# --- a value typed into the panel reaches the unit -------------------------------------------
sim=$work/sim
mkdir -p "$sim"
cp "$work/unit.z9b" "$sim/unit.z9b"
"$host/z9sim" --link "$sim/tty" --baud 0 --eeprom "$sim/unit.z9b" --log "$sim/log" >"$sim/out" 2>&1 &
simpid=$!
pids+=($simpid)
for _ in $(seq 100); do
    [ -e "$sim/tty" ] && break
    sleep 0.05
done
cp "$sim/unit.z9b" "$work/before.z9b"
ln -sfn "$sim/tty" "$WINEPREFIX/dosdevices/com5"
"$wine" "$exe" --port COM5 </dev/null >"$work/online.log" 2>&1 &
pids+=($!)
if window=$(wait_window "Z9Tool $version - Z9 S/N 0a3f v5.23" 60); then
    sleep 1
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    # The first value cell: Tab goes to it, the typed value replaces it, Enter writes it.
    xdotool key --window "$window" Tab
    sleep 0.5
    xdotool type --window "$window" --delay 50 3
    xdotool key --window "$window" Return
    sleep 2
    import -window root "$out/online.png" 2>/dev/null || true
else
    fail "no window for the unit on COM5: $(tr -d '\r' <"$work/online.log" | head -5)"
fi
kill "${pids[-1]}" 2>/dev/null || true
wait "${pids[-1]}" 2>/dev/null || true
kill "$simpid" 2>/dev/null || true
wait "$simpid" 2>/dev/null || true
if cmp -s "$work/before.z9b" "$sim/unit.z9b"; then
    fail "the typed value did not reach the unit's EEPROM (log: $(tail -3 "$sim/log" | tr '\n' '|'))"
else
    echo "ok: the typed value is in the unit's EEPROM"
fi

# --- silent uninstall -------------------------------------------------------------------------
echo "mine" >"$installed/notes of mine.txt"
"$wine" "$target\\uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller exited with $?"
# The uninstaller runs from a copy of itself and returns at once.
for _ in $(seq 200); do
    [ ! -e "$installed/uninstall.exe" ] && break
    sleep 0.1
done
left=$(cd "$installed" && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./notes of mine.txt " ] || fail "after the uninstall the folder holds: $left"
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Z9Tool.lnk" ] ||
    fail "the Start-menu entry is left"
if "$wine" reg query 'HKLM\Software\Classes\Z9Tool.BackupFile' >/dev/null 2>&1; then
    fail "the file type is left in the registry"
fi
echo "ok: silent uninstall"

finish_checks "all installer checks passed"
