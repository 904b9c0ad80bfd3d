#!/usr/bin/env bash
# z9ctl.exe under Wine against z9sim on a pseudo-terminal, mapped to the Wine COM port COM5
# (a dosdevices link): the same command sequence, with and without the simulator's faults, must
# give the same results as the Linux z9ctl on the same simulated unit (exit codes, the files
# written, the unit's EEPROM afterwards). Then the port discovery from the registry keys of the
# unit's USB driver, written into the prefix with `reg add`: the unit's port is found, another
# unit on COM6 is not taken.
#   wine_e2e_test.sh HOST_BUILD_DIR Z9CTL_EXE WINE     (WINEPREFIX set, the prefix made)
set -euo pipefail

host=$(realpath "$1")
ctl_exe=$(realpath "$2")
wine=$3
: "${WINEPREFIX:?WINEPREFIX must name the prefix made for the tests}"
export WINEDEBUG=-all

# The prefix's server, kept running for the tests and holding on to nobody's output.
"$(dirname "$wine")/wineserver" -p30 </dev/null >/dev/null 2>&1 || true

work=$(mktemp -d)
sims=()
cleanup() {
    for pid in "${sims[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com6"
    "$wine" reg delete 'HKLM\SYSTEM\CurrentControlSet\Services\serlnkxp' /f >/dev/null 2>&1 || true
    "$wine" reg delete 'HKLM\SYSTEM\CurrentControlSet\Enum\USB\VID_0403&PID_6001\Z9TEST' /f \
        >/dev/null 2>&1 || true
    "$wine" reg delete 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v 'Z9Test' /f >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

# start_sim DIR [z9sim options]: a simulated unit on DIR/tty, its EEPROM in DIR/unit.z9b.
start_sim() {
    local dir=$1
    shift
    mkdir -p "$dir"
    "$host/z9sim" --link "$dir/tty" --baud 0 --eeprom "$dir/unit.z9b" --log "$dir/log" "$@" \
        >"$dir/out" 2>&1 &
    sims+=($!)
    for _ in $(seq 100); do
        [ -e "$dir/tty" ] && return 0
        sleep 0.05
    done
    echo "z9sim did not start: $(cat "$dir/out")" >&2
    exit 1
}

stop_sims() {
    for pid in "${sims[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    sims=()
}

# A backup file holding the sample unit with some bytes changed, for restore.
make_restore_file() {
    python3 - "$1" "$2" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read()[:4096])
for address in (5, 700, 1234, 2050, 4000):
    data[address] ^= 0x5A
open(sys.argv[2], 'wb').write(data + struct.pack('<iII', -12312, 4096, sum(data)))
PY
}

# run_sequence DIR PORT CTL...: info, backup, job save, restore, job load, job save under a
# non-ASCII name against the unit
# on PORT; each command's exit status goes to DIR/status, what it wrote to DIR/.
run_sequence() {
    local dir=$1 port=$2
    shift 2
    local files=$dir/files
    mkdir -p "$files"
    : >"$dir/status"
    step() {
        local status=0
        (cd "$files" && "$@" >>"$dir/stdout" 2>>"$dir/stderr") || status=$?
        echo "$status" >>"$dir/status"
    }
    step "$@" --port "$port" info
    step "$@" --port "$port" --wait 3 backup --force backup.z9b
    step "$@" --port "$port" --wait 3 job save --force 3 job3.z9j
    step "$@" --port "$port" --wait 3 restore restore.z9b
    step "$@" --port "$port" --wait 3 job load 4 job3.z9j
    # A name outside the system's code page goes through as written.
    step "$@" --port "$port" --wait 3 job save --force 5 "Stahl ü € 5.z9j"
}

# The unit's sample EEPROM as a backup file: z9sim writes it when the file is missing.
start_sim "$work/sample"
stop_sims
make_restore_file "$work/sample/unit.z9b" "$work/restore.z9b"

cases=(
    "no faults|"
    "lost answers|--drop-every 23"
    "late answers|--late-byte-every 31"
    "forgotten writes|--forget-every 3"
)
for entry in "${cases[@]}"; do
    failed_before=$failures
    started=$SECONDS
    name=${entry%%|*}
    read -r -a faults <<<"${entry#*|}"
    for side in linux wine; do
        dir=$work/$side
        rm -rf "$dir"
        mkdir -p "$dir/files"
        cp "$work/sample/unit.z9b" "$dir/unit.z9b"
        cp "$work/restore.z9b" "$dir/files/restore.z9b"
        start_sim "$dir" "${faults[@]}"
        if [ "$side" = linux ]; then
            # (Its automatic backups go into the test's folder, not the user's home.)
            XDG_DATA_HOME=$dir/data run_sequence "$dir" "$dir/tty" "$host/z9ctl"
        else
            ln -sfn "$dir/tty" "$WINEPREFIX/dosdevices/com5"
            run_sequence "$dir" COM5 "$wine" "$ctl_exe"
        fi
        stop_sims
    done
    linux=$work/linux
    wine_=$work/wine
    if ! cmp -s "$linux/status" "$wine_/status"; then
        fail "$name: exit codes differ: linux $(tr '\n' ' ' <"$linux/status")," \
            "wine $(tr '\n' ' ' <"$wine_/status"); wine said: $(cat "$wine_/stderr")"
    fi
    for file in files/backup.z9b files/job3.z9j "files/Stahl ü € 5.z9j" unit.z9b; do
        if ! cmp -s "$linux/$file" "$wine_/$file"; then
            fail "$name: $file differs between linux and wine"
        fi
    done
    # A restore names the automatic backup it made first: each system's data folder, the
    # time of each run.
    if grep -q '^restored' "$linux/stdout"; then
        grep -q "automatic backup $linux/data/Z9Tool/backups/Z9_0A3F_" "$linux/stdout" ||
            fail "$name: the Linux restore names no automatic backup in its data folder"
        grep -qF 'automatic backup C:\users\' "$wine_/stdout" ||
            fail "$name: the Windows restore names no automatic backup in the user's folder"
    fi
    same_output() {
        sed -E 's#automatic backup .*[/\\](Z9_[0-9A-F]{4})_[0-9]{8}-[0-9]{6}\.z9b#automatic backup \1.z9b#' "$1"
    }
    if ! cmp -s <(same_output "$linux/stdout") <(same_output "$wine_/stdout"); then
        fail "$name: standard output differs: $(diff <(same_output "$linux/stdout") \
            <(same_output "$wine_/stdout") | head -5)"
    fi
    if [ "$name" = "no faults" ]; then
        [ "$(tr -d '\n' <"$wine_/status")" = 000000 ] || fail "$name: a command failed"
        cmp -s "$wine_/files/backup.z9b" "$work/sample/unit.z9b" ||
            fail "$name: the backup is not the unit's EEPROM"
    fi
    if [ "$failures" = "$failed_before" ]; then
        echo "ok: $name (exit codes $(tr '\n' ' ' <"$wine_/status"), $((SECONDS - started)) s)"
    fi
done

# --- A port in use --------------------------------------------------------------------------------

# While one z9ctl.exe backs up a slow unit, a second one finds the port busy and sends nothing.
start_sim "$work/slow" --latency 200
ln -sfn "$work/slow/tty" "$WINEPREFIX/dosdevices/com5"
(cd "$work/slow" && "$wine" "$ctl_exe" --port COM5 backup --force first.z9b >/dev/null 2>&1) &
first=$!
for _ in $(seq 200); do
    [ -s "$work/slow/log" ] && break
    sleep 0.05
done
second_status=0
second=$("$wine" "$ctl_exe" --port COM5 info 2>&1) || second_status=$?
first_status=0
wait "$first" || first_status=$?
stop_sims
if [ "$second_status" != 1 ] || [[ $second != *"port busy"* ]]; then
    fail "busy port: the second z9ctl.exe said ($second_status) $second"
elif [ "$first_status" != 0 ] || ! cmp -s "$work/slow/first.z9b" "$work/sample/unit.z9b"; then
    fail "busy port: the first z9ctl.exe's backup ($first_status) is not the unit's EEPROM"
else
    echo "ok: a second z9ctl.exe finds the port busy: $second"
fi

# --- Discovery from the registry ---------------------------------------------------------------

start_sim "$work/unit"
start_sim "$work/other" --serial BEEF
ln -sfn "$work/unit/tty" "$WINEPREFIX/dosdevices/com5"
ln -sfn "$work/other/tty" "$WINEPREFIX/dosdevices/com6"
reg() { "$wine" reg "$@" >/dev/null; }

discovered() {
    (unset Z9_PORT && "$wine" "$ctl_exe" info 2>&1) || true
}

# The driver's keys name COM5; COM6 is listed only among the system's serial ports.
instance='USB\VID_0403&PID_6001\Z9TEST'
reg add 'HKLM\SYSTEM\CurrentControlSet\Services\serlnkxp\Enum' /v Count /t REG_DWORD /d 1 /f
reg add 'HKLM\SYSTEM\CurrentControlSet\Services\serlnkxp\Enum' /v 0 /t REG_SZ /d "$instance" /f
reg add "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\$instance\\Device Parameters" /v PortName \
    /t REG_SZ /d COM5 /f
reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' /v Z9Test /t REG_SZ /d COM6 /f
found=$(discovered)
if [ "$found" != "Z9 S/N 0a3f firmware 5.23" ]; then
    fail "registry: the unit on COM5 not found: $found"
elif [ -s "$work/other/log" ]; then
    fail "registry: the unit on COM6 was asked: $(cat "$work/other/log")"
else
    echo "ok: the driver's registry keys lead to COM5 only"
fi

# Without the driver's keys the system's serial ports are tried.
reg delete 'HKLM\SYSTEM\CurrentControlSet\Services\serlnkxp' /f
found=$(discovered)
case $found in
    "Z9 S/N beef firmware 5.23") echo "ok: without the driver's keys a serial port answers ($found)" ;;
    *) fail "registry: no unit among the system's serial ports: $found" ;;
esac

finish_checks "all wine end-to-end checks passed"
