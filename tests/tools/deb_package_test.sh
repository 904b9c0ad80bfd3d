#!/usr/bin/env bash
# The Debian package of this build, without installing it system-wide: made with CPack, its
# dependencies as dpkg-shlibdeps found them, what it holds, lintian without errors (when
# lintian is there and LINTIAN is 1), and the programs run from a `dpkg -x` copy: z9tool
# --version, z9ctl info against the packaged z9sim.
#   deb_package_test.sh BUILD_DIR VERSION LINTIAN
set -euo pipefail
build=$(realpath "$1")
version=$2
lint=$3
work=$(mktemp -d)
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb=$work/out/z9tool_${version}_amd64.deb
[ -f "$deb" ] || { echo "no $deb" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6printsupport6; do
    [[ $depends == *"$lib "* || $depends == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/z9tool ./usr/bin/z9ctl ./usr/bin/z9sim \
    ./usr/share/applications/z9tool.desktop ./usr/share/mime/packages/z9tool.xml \
    ./usr/share/icons/hicolor/32x32/apps/z9tool.png ./usr/share/man/man1/z9tool.1.gz \
    ./usr/share/man/man1/z9ctl.1.gz ./usr/share/bash-completion/completions/z9ctl \
    ./usr/share/doc/z9tool/copyright ./usr/share/doc/z9tool/changelog.gz \
    ./usr/share/doc/z9tool/README.Debian; do
    grep -qxF "$file" <<<"$contents" || fail "not in the package: $file"
done
dpkg-deb -x "$deb" "$work/root"
grep -q dialout "$work/root/usr/share/doc/z9tool/README.Debian" ||
    fail "README.Debian does not say how to reach the port"

if [ "$lint" = 1 ] && command -v lintian >/dev/null; then
    errors=$(lintian --no-tag-display-limit "$deb" 2>/dev/null | grep '^E:' || true)
    [ -z "$errors" ] || fail "lintian: $errors"
fi

said=$("$work/root/usr/bin/z9tool" --version)
[ "$said" = "Z9Tool $version" ] || fail "z9tool --version said: $said"
"$work/root/usr/bin/z9sim" --link "$work/tty" --baud 0 --eeprom "$work/unit.z9b" >/dev/null 2>&1 &
sim=$!
for _ in $(seq 100); do
    [ -e "$work/tty" ] && break
    sleep 0.05
done
said=$("$work/root/usr/bin/z9ctl" --port "$work/tty" info 2>&1) || true
[ "$said" = "Z9 S/N 0a3f firmware 5.23" ] || fail "z9ctl info said: $said"

finish_checks "ok: $(basename "$deb"), $(stat -c %s "$deb") bytes; Depends: $depends"
