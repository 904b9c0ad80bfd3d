#!/usr/bin/env bash
# Installs what is needed, builds, and starts the desktop tool against its built-in simulated
# unit. Without a display it runs on a virtual one (Xvfb) and says so.
# `scripts/run.sh --cli` shows the command-line client against the simulator instead.
# The build is incremental; `--clean` builds from scratch (also with --cli).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"

cli=0
for arg in "$@"; do
    case $arg in
        --cli) cli=1 ;;
        --clean) Z9_FROM_SCRATCH=1 ;;
        *)
            echo "usage: $0 [--cli] [--clean]" >&2
            exit 2
            ;;
    esac
done

# The lock that z9tool holds while it runs (src/ui/app/single_instance_posix.cpp): in
# $XDG_RUNTIME_DIR when that is a folder of ours alone, else in the data folder's
# run-<host> once another user took <temp>/z9tool-<uid>, else in <temp>/z9tool-<uid>. Prints
# nothing when there is no such folder: z9tool then does not stop a second start either.
instance_lock() {
    local folder=${XDG_RUNTIME_DIR:-}
    if ! private_folder "$folder"; then
        local data=${XDG_DATA_HOME:-}
        [[ $data == /* ]] || data=${HOME:-}/.local/share
        folder="$data/Z9Tool/run-$(hostname)"
        if ! private_folder "$folder"; then
            folder=${TMPDIR:-}
            [[ $folder == /* ]] || folder=/tmp
            folder="$folder/z9tool-$(id -u)"
            private_folder "$folder" || return 0
        fi
    fi
    echo "$folder/Z9ToolIsRunning.lock"
}

# An absolute path to a real folder (not a link) that we own and no one else may enter.
private_folder() {
    [[ $1 == /* ]] && [ -d "$1" ] && [ ! -L "$1" ] || return 1
    local owner mode
    read -r owner mode < <(stat -c '%u %a' "$1")
    [ "$owner" = "$(id -u)" ] && (((8#$mode & 8#777) == 8#700))
}

# True when a z9tool holds its lock. A second z9tool would end at once, quietly and with status
# 0, so the script says why instead. A missing lock file means none ever ran here.
z9tool_running() {
    local lock
    lock=$(instance_lock)
    [ -n "$lock" ] && [ -f "$lock" ] || return 1
    local status=0
    flock -n -E 75 "$lock" true 2>/dev/null || status=$?
    [ "$status" = 75 ]
}

install_packages
build="$Z9_ROOT/build/release"
build_tree "$build" -DCMAKE_BUILD_TYPE=Release -DZ9_BUILD_TESTS=OFF -DZ9_BUILD_BENCH=OFF

if [ "$cli" = 1 ]; then
    link="$build/z9sim.tty"
    "$build/z9sim" --link "$link" >/dev/null &
    sim=$!
    trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        [ -e "$link" ] && break
        sleep 0.05
    done
    echo "== simulated Z9 unit on $link"
    "$build/z9ctl" --port "$link" info
    "$build/z9ctl" --port "$link" job show 4
    echo
    echo "Try more: Z9_PORT=$link $build/z9ctl --help   (while a simulated unit runs: $build/z9sim)"
    exit 0
fi

if z9tool_running; then
    echo "== z9tool is already running (its window is open); not starting a second one"
    exit 0
fi

echo "== starting $build/z9tool --demo (the desktop tool with its built-in simulated unit)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "   to quit: File > Exit Z9Tool, or close the window"
    exec "$build/z9tool" --demo
fi
echo "   no display: it runs on a virtual X display (Xvfb), so no window shows here;"
echo "   screenshots with 'import -window root' on that display; to quit: Ctrl+C here"
exec xvfb-run -a -s "-screen 0 1024x768x24" "$build/z9tool" --demo
