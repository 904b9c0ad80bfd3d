# Shared by the set-up scripts: package installation and the build.
# shellcheck shell=bash

Z9_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Set to 1 by a script's --clean: build_tree then starts every tree from scratch.
Z9_FROM_SCRATCH=0

# take_clean_option "$@": a script's only option, --clean; anything else ends it with its usage.
take_clean_option() {
    for arg in "$@"; do
        case $arg in
            --clean) Z9_FROM_SCRATCH=1 ;;
            *)
                echo "usage: $0 [--clean]" >&2
                exit 2
                ;;
        esac
    done
}

# Everything the build, the tests and the tools need from Debian 12.
Z9_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    clang libclang-rt-14-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang-format clang-tidy nlohmann-json3-dev
    locales
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools libgl-dev
    fonts-liberation fontconfig xvfb xauth xdotool x11-utils imagemagick socat
    python3 time man-db groff-base ser2net poppler-utils
    g++-mingw-w64-x86-64-posix wine64
    nsis lintian qt6-translations-l10n dpkg-dev
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# True when every package is installed. One dpkg-query for all: it needs neither root nor the
# network, so a second start does not wait on apt-get. A package dpkg has never heard of makes
# it fail; one it knows but has not installed shows another status.
packages_installed() {
    local status
    # shellcheck disable=SC2016 # ${Status} is dpkg-query's field, not the shell's
    status=$(dpkg-query -W -f='${Status}\n' "${Z9_PACKAGES[@]}" 2>/dev/null) || return 1
    ! grep -qv ' ok installed$' <<<"$status"
}

install_packages() {
    if [ "${Z9_SKIP_APT:-0}" = 1 ]; then
        return 0
    fi
    if packages_installed; then
        echo "== packages already installed"
    else
        echo "== installing packages"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
            "${Z9_PACKAGES[@]}"
    fi
    # A German locale with a decimal comma, so the tests can show that numbers keep their point.
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        as_root sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        as_root locale-gen
    fi
}

# build_tree DIR [cmake options...]: configures DIR once and from then on builds only what
# changed; CMake and Ninja know that themselves, including when a CMakeLists.txt changed. DIR
# starts from scratch with --clean, when it is not a configured tree, or when it was configured
# otherwise: the stamp holds the exact arguments and the compiler variables, which CMake reads
# only on the first configure and would otherwise keep silently.
build_tree() {
    local dir=$1
    shift
    local stamp="$dir/z9-configure.args"
    local args=(-S "$Z9_ROOT" -B "$dir" -G Ninja "$@")
    local want
    want=$(printf '%s\n' "${args[@]}" "CC=${CC-}" "CXX=${CXX-}" "CFLAGS=${CFLAGS-}" \
        "CXXFLAGS=${CXXFLAGS-}" "LDFLAGS=${LDFLAGS-}")
    local why=""
    if [ "$Z9_FROM_SCRATCH" = 1 ]; then
        why="--clean"
    elif [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ]; then
        why="no complete configuration there"
    elif [ "$(cat "$stamp")" != "$want" ]; then
        why="configured with other options"
    fi
    if [ -n "$why" ]; then
        echo "== building $dir from scratch ($why)"
        rm -rf "$dir"
        cmake "${args[@]}"
        # Written only after a configure that worked: a failed one is redone next time.
        printf '%s\n' "$want" >"$stamp"
    else
        echo "== building $dir (only what changed; --clean builds from scratch)"
    fi
    cmake --build "$dir" -j "${Z9_JOBS:-2}"
}
