#!/usr/bin/env bash
# tests/windows/reproducible_zips.sh: builds the four Windows zips of the
# commit checked out here (HEAD; changes not committed are not in it) twice,
# from two clones at paths of different lengths, under different time zones,
# umasks and locales, and (when run as root) as two users, and requires the
# two builds' zips to be bit-identical. Each build makes only what the zips
# hold: the DLL, the replay program, their stripped copies and debug files
# and Quillfen.lib, for the presets windows-x86 and windows-x64.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
presets=(windows-x86 windows-x64)
targets=(quillfen_shipped_images quillfen_msvc_import_library)

for command in git cmake cpack python3 i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix clang lld-link; do
    if ! command -v "$command" >/dev/null 2>&1; then
        echo "reproducible zips: not run: $command is missing (see .ci/run for the Debian packages)"
        exit 0
    fi
done
if [ -n "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
    echo "reproducible zips: note: the changes not committed in $source_dir are not built"
fi
commit=$(git -C "$source_dir" rev-parse HEAD)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"  # the second user has to reach its clone

# build NAME CLONE TZ UMASK LOCALE [USER]: clones, builds and packs; the zips
# end up in CLONE/build/packages.
build() {
    local name=$1 clone=$2 tz=$3 mask=$4 locale=$5 user=${6:-}
    mkdir -p "$(dirname "$clone")"
    git clone -q --no-hardlinks "$source_dir" "$clone"
    git -C "$clone" checkout -q --detach "$commit"
    local run=()
    if [ -n "$user" ]; then
        chown -R "$user" "$clone"
        run=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env HOME="$clone")
    fi
    local log=$scratch/$name.log
    echo "reproducible zips: build $name in $clone (TZ=$tz, umask $mask, LC_ALL=$locale${user:+, user $user})"
    if ! (
        cd "$clone"
        umask "$mask"
        export TZ=$tz LC_ALL=$locale
        unset SOURCE_DATE_EPOCH
        for preset in "${presets[@]}"; do
            # cpack would otherwise build everything, tests and all, first.
            "${run[@]}" cmake --preset "$preset" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
            "${run[@]}" cmake --build --preset "$preset" --target "${targets[@]}"
            "${run[@]}" cpack --preset "$preset"
        done
    ) >"$log" 2>&1; then
        echo "reproducible zips: build $name failed; its output:" >&2
        cat "$log" >&2
        exit 1
    fi
}

second_user=""
if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    second_user=nobody
else
    echo "reproducible zips: note: not root, so both builds run as $(id -un)"
fi
build first "$scratch/one" UTC 022 C.UTF-8
sleep 2  # at least one DOS time step (two seconds) apart
build second "$scratch/a/much/longer/path/to/the/other/clone" Pacific/Kiritimati 077 C "$second_user"

first=$scratch/one/build/packages
second=$scratch/a/much/longer/path/to/the/other/clone/build/packages
version=$(sed -n 's/^project(Quillfen VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
zips="Quillfen-$version-win32.zip Quillfen-$version-win32-debug.zip Quillfen-$version-win64.zip Quillfen-$version-win64-debug.zip"
for dir in "$first" "$second"; do
    if [ "$(cd "$dir" && ls -- *.zip | sort)" != "$(printf '%s\n' $zips | sort)" ]; then
        echo "reproducible zips: $dir holds other zips than $zips:" >&2
        ls "$dir" >&2
        exit 1
    fi
done
failed=0
for zip in $zips; do
    if cmp -s "$first/$zip" "$second/$zip"; then
        echo "reproducible zips: $zip identical ($(stat -c %s "$first/$zip") bytes)"
    else
        failed=1
        echo "reproducible zips: $zip differs between $first and $second" >&2
        if command -v diffoscope >/dev/null; then
            diffoscope --text - "$first/$zip" "$second/$zip" | head -n 200 >&2 || true
        else
            cmp -l "$first/$zip" "$second/$zip" | head -n 20 >&2 || true
        fi
    fi
done
exit "$failed"
