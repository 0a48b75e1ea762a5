#!/usr/bin/env bash
# The .deb made as the README makes it by hand (a Release build of its own,
# then cpack) and checked as Debian and a software centre check it: lintian
# with the system's default profile reports nothing at error or warning
# level, the AppStream metadata and the desktop entry of the unpacked package
# validate, the changelog and the metadata's latest release carry the
# package's version, lintian -I names no missing hardening, the package
# recommends what a desktop needs beside it, and the unpacked program offers
# its window icon at every size, read back from its window on an X server of
# its own.
#
#     check_package.sh SOURCE-FOLDER WORK-FOLDER [CMAKE-GENERATOR]
#
# Needs lintian, appstreamcli, desktop-file-validate, xvfb-run, xdotool and
# xprop (bash scripts/setup.sh test installs them).
set -euo pipefail
export LC_ALL=C.UTF-8

app_id=io.github.quorvane.quorvane
icon_sides=(32 48 64 128 256)

# Inside the X server: starts the program, waits for its main window and
# prints the sizes of the pictures in the window's icon, one WIDTHxHEIGHT a
# line.
if [[ ${1:-} == --icon-sizes ]]; then
    program=${2:?}
    QT_QPA_PLATFORM=xcb "$program" >"${3:?}" 2>&1 &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Quorvane$' \
                 | head -n 1) || true
    [[ -n $window ]] || { echo "the program showed no main window" >&2; exit 1; }
    # xprop reads only the first few kilobytes of a property unless told more;
    # the five pictures take about 350 KB.
    xprop -len 4000000 -id "$window" _NET_WM_ICON \
        | sed -nE 's/.*Icon \(([0-9]+) x ([0-9]+)\).*/\1x\2/p'
    exit 0
fi

source_folder=$(realpath "${1:?usage: check_package.sh SOURCE-FOLDER WORK-FOLDER [CMAKE-GENERATOR]}")
work=${2:?usage: check_package.sh SOURCE-FOLDER WORK-FOLDER [CMAKE-GENERATOR]}
generator=${3:-Ninja}

log() { echo "package: $*"; }
fail() {
    echo "package: FAIL: $*" >&2
    exit 1
}
# Runs a step with its output in a log of its own, shown only when it fails.
quietly() {
    local name=$1
    shift
    "$@" >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; fail "$name failed"; }
}

for tool in cmake cpack dpkg-deb lintian appstreamcli desktop-file-validate xvfb-run xdotool xprop; do
    command -v "$tool" >/dev/null || fail "$tool is missing: bash scripts/setup.sh test installs it"
done
mkdir -p "$work"
work=$(realpath "$work")
build=$work/build
tree=$work/unpacked

log "a Release build of its own in $build, and cpack"
quietly configure cmake -S "$source_folder" -B "$build" -G "$generator" \
    -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF
quietly build cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && quietly cpack cpack -G DEB)
debs=("$build"/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made ${#debs[@]} packages, not one"
deb=${debs[0]}
log "made $(basename "$deb")"

# lintian warns on its error output when it runs as root, as CI does; its
# findings come on its standard output.
status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" \
    || status=$?
sed 's/^/lintian: /' "$work/lintian.txt"
if ((status != 0)) || grep -qE '^[EW]: ' "$work/lintian.txt"; then
    cat "$work/lintian.err" >&2
    fail "lintian reports errors or warnings (exit status $status)"
fi

# Hardened as Debian's own packages: lintian's informational tags name any
# hardening feature that the program lacks.
lintian -I "$deb" >"$work/lintian-info.txt" 2>/dev/null || true
if grep -E '^[EWI]: .*hardening-' "$work/lintian-info.txt"; then
    fail "lintian -I reports missing hardening"
fi
log "lintian -I: no hardening tags"

# What a desktop needs beside the program: Qt's Wayland platform and a
# platform theme for the desktop's own file dialogs.
recommends=$(dpkg-deb -f "$deb" Recommends)
for wanted in qt6-translations-l10n qt6-wayland qt6-gtk-platformtheme \
    qt6-xdgdesktopportal-platformtheme; do
    grep -qw -- "$wanted" <<<"$recommends" || fail "the package does not recommend $wanted"
done
log "recommends: $recommends"

rm -rf "$tree"
dpkg-deb -x "$deb" "$tree"
bash "$source_folder/tests/install/check_runpath.sh" "$tree" >/dev/null
metainfo=$tree/usr/share/metainfo/$app_id.metainfo.xml
desktop=$tree/usr/share/applications/$app_id.desktop
[[ -f $metainfo ]] || fail "no $app_id.metainfo.xml in the package"
[[ -f $desktop ]] || fail "no $app_id.desktop in the package"

# Errors and warnings fail; the pedantic hints are shown too.
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
# The whole tree: the metadata and the desktop entry it names.
appstreamcli validate-tree --no-net --pedantic "$tree" || fail "appstreamcli validate-tree"
# desktop-file-validate fails on errors only; a warning is a fault here too.
report=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $report ]] \
    || fail "desktop-file-validate: $report"
log "desktop-file-validate: clean"

version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(zcat "$tree/usr/share/doc/quorvane/changelog.gz" \
                        | sed -nE '1s/^quorvane \(([^)]+)\).*/\1/p')
[[ $changelog_version == "$version" ]] \
    || fail "the changelog's latest entry is \"$changelog_version\", the package $version"
release_version=$(sed -nE 's/.*<release version="([^"]+)".*/\1/p' "$metainfo" | head -n 1)
[[ $release_version == "$version" ]] \
    || fail "the metainfo's latest release is \"$release_version\", the package $version"
log "changelog and metainfo: version $version"

sizes=$(xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" \
            bash "$0" --icon-sizes "$tree/usr/bin/quorvane" "$work/program.log") \
    || { cat "$work/program.log" >&2; fail "could not read the window's icon"; }
for side in "${icon_sides[@]}"; do
    grep -qx "${side}x${side}" <<<"$sizes" \
        || fail "the window's icon has no ${side}x${side} picture; it has: $(tr "\n" " " <<<"$sizes")"
done
log "window icon: $(tr "\n" " " <<<"$sizes")"
log "ok"
