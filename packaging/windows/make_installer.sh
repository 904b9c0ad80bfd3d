#!/usr/bin/env bash
# The Windows installer and the portable zip from an installed Windows build:
#   make_installer.sh STAGE OUTDIR VERSION
# STAGE is what `cmake --install` put there (z9tool.exe, z9ctl.exe, the DLLs, plugins,
# translations and licences); writes OUTDIR/Z9Tool-VERSION-setup.exe and
# OUTDIR/Z9Tool-VERSION-portable.zip (the same files in a folder Z9Tool-VERSION).
set -euo pipefail
stage=$(realpath "$1")
out=$(realpath "$2")
version=$3
here=$(cd "$(dirname "$0")" && pwd)
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT

# The compiler's runtime DLLs come with their debug symbols (23 MB of libstdc++ alone).
find "$stage" -name '*.dll' -o -name '*.exe' | while IFS= read -r binary; do
    "${Z9_MINGW_STRIP:-x86_64-w64-mingw32-strip}" --strip-unneeded "$binary"
done

# The file lists: every staged file, in its folder; the uninstaller removes these and no more.
# NSIS paths use backslashes.
(
    cd "$stage"
    find . -type f | LC_ALL=C sort | sed 's|^\./||' >"$lists/files"
    find . -mindepth 1 -type d | LC_ALL=C sort -r | sed 's|^\./||' >"$lists/dirs"
)
{
    current=
    while IFS= read -r file; do
        dir=$(dirname "$file")
        [ "$dir" = . ] && dir=
        if [ "$dir" != "$current" ] || [ -z "${started:-}" ]; then
            echo "SetOutPath \"\$INSTDIR${dir:+\\${dir//\//\\}}\""
            current=$dir
            started=1
        fi
        echo "File \"$stage/$file\""
    done <"$lists/files"
} >"$lists/install_files.nsh"
{
    while IFS= read -r file; do
        echo "Delete \"\$INSTDIR\\${file//\//\\}\""
    done <"$lists/files"
    while IFS= read -r dir; do
        echo "RMDir \"\$INSTDIR\\${dir//\//\\}\""
    done <"$lists/dirs"
} >"$lists/uninstall_files.nsh"

size_kb=$(du -sk "$stage" | cut -f1)
setup=$out/Z9Tool-$version-setup.exe
mkdir -p "$out"
echo "== installer: $setup"
makensis -V2 -NOCD -DVERSION="$version" -DOUTFILE="$setup" -DLISTS="$lists" \
    -DICON="$stage/z9tool.ico" -DSIZE_KB="$size_kb" "$here/z9tool.nsi"

zip=$out/Z9Tool-$version-portable.zip
echo "== portable zip: $zip"
rm -f "$zip"
ln -sfn "$stage" "$lists/Z9Tool-$version"
(cd "$lists" && zip -qr -X "$zip" "Z9Tool-$version")
