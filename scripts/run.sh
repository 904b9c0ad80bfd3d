#!/usr/bin/env bash
# Installs what is needed, builds, starts the simulated unit and talks to it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

install_packages
build="$Z9_ROOT/build/release"
build_tree "$build" -DCMAKE_BUILD_TYPE=Release -DZ9_BUILD_TESTS=OFF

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
"$build/z9ctl" --port "$link" read-page 2
echo
"$build/z9ctl" --port "$link" job show 4
echo
echo "Try more: Z9_PORT=$link $build/z9ctl --help   (while a simulated unit runs: $build/z9sim)"
