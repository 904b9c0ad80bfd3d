# Shared by the set-up scripts: package installation and the build.
# shellcheck shell=bash

Z9_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Everything the build, the tests and the tools need from Debian 12.
Z9_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    clang libclang-rt-14-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang-format
    locales
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools libgl-dev
    fonts-liberation fontconfig xvfb xauth xdotool x11-utils imagemagick socat
    python3 time
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

install_packages() {
    if [ "${Z9_SKIP_APT:-0}" = 1 ]; then
        return 0
    fi
    echo "== installing packages"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${Z9_PACKAGES[@]}"
    # A German locale with a decimal comma, so the tests can show that numbers keep their point.
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        as_root sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        as_root locale-gen
    fi
}

# build_tree DIR [cmake options...]: configure and build from scratch.
build_tree() {
    local dir=$1
    shift
    echo "== building $dir"
    rm -rf "$dir"
    cmake -S "$Z9_ROOT" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "${Z9_JOBS:-2}"
}
