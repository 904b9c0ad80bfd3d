#!/usr/bin/env bash
# Installs what is needed, builds, and starts the desktop tool against its built-in simulated
# unit. Without a display it runs on a virtual one (Xvfb) and says so.
# `scripts/run.sh --cli` shows the command-line client against the simulator instead.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

install_packages
build="$Z9_ROOT/build/release"
build_tree "$build" -DCMAKE_BUILD_TYPE=Release -DZ9_BUILD_TESTS=OFF -DZ9_BUILD_BENCH=OFF

if [ "${1:-}" = "--cli" ]; then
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

echo "== starting z9tool --demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/z9tool" --demo
fi
echo "(no display: running on a virtual X display; screenshots with 'import -window root')"
exec xvfb-run -a -s "-screen 0 1024x768x24" "$build/z9tool" --demo
