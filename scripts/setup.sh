#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing)
# Quorvane needs, when any of them is missing, and for the tests the npm
# packages of tests/js; "bench" adds the peers that the benchmarks measure
# beside it. Safe to run again and again.
set -euo pipefail

# dpkg-dev's dpkg-buildflags gives a Release build Debian's hardening flags;
# the colour emoji font draws emoji in their colours, and fontconfig's headers
# let the boxes lay its emoji out in a stand-in of their own.
packages=(build-essential dpkg-dev cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev
          libicu-dev libacl1-dev fonts-ipafont-gothic fonts-comic-neue qt6-translations-l10n
          fonts-noto-color-emoji libfontconfig-dev pkg-config)
if [[ "${1:-}" == "test" || "${1:-}" == "bench" ]]; then
    packages+=(xvfb xauth xdotool x11-xserver-utils clang libclang-rt-14-dev libbenchmark-dev
               unicode-data)
    # Saving on real filesystems: tmpfs, loop-mounted ext2 and ext4 images, a
    # FUSE filesystem of the tests' own that fails fsync and close on request,
    # exFAT through FUSE (one owner for every file), and strace, which kills
    # the real program at each stage of a save.
    packages+=(mount e2fsprogs fuse3 libfuse3-dev exfat-fuse exfatprogs strace)
    # A real window manager for the dialogs' window-manager rules, read back
    # with xprop (in x11-utils, below).
    packages+=(openbox)
    # The desktop's own Qt platform themes, GTK's (with its file chooser and
    # Adwaita's dark variant) and qt6ct's dark scheme, that the windows are
    # drawn and titled under.
    packages+=(qt6-gtk-platformtheme qt6ct)
    # The benchmarks see the frames at the X server through its damage
    # extension, and type into the programs through its XTest extension.
    packages+=(libxcb-damage0-dev libxcb-xtest0-dev)
    # The package test: cpack's library scan, Debian's and AppStream's checkers,
    # xprop to read the window's icon back, and groff to read the manual pages.
    packages+=(dpkg-dev lintian appstream desktop-file-utils x11-utils groff-base)
    # The output forms read back by real parsers: a browser's HTML parser and
    # a forum's kind of BBCode parser.
    packages+=(python3-html5lib libparse-bbcode-perl)
    # The clipboard's flavours read back as another program reads them.
    packages+=(xclip)
    # What a screen reader meets, read through AT-SPI: the accessibility bus
    # and its registry, Debian's Python bindings of AT-SPI, and the D-Bus
    # daemon for a session bus of the test's own.
    packages+=(at-spi2-core python3-pyatspi dbus-daemon)
    # The destinations' own readers: a browser for the HTML forms, and, from
    # npm (tests/js), the BBCode and MFM parsers that forums and Misskey use
    # and CSS Color 4's colour mixing.
    packages+=(chromium)
    command -v npm >/dev/null || packages+=(nodejs npm)
fi

if [[ "${1:-}" == "bench" ]]; then
    # The peers that the benchmarks measure beside ours; the tests need neither.
    packages+=(featherpad mousepad)
    # The encoding benchmark (bench/encodingguess.cpp): nkf and uchardet beside
    # the loader, on the Japanese manual pages and message catalogs (msgunfmt).
    packages+=(nkf libuchardet-dev manpages-ja gettext)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

root="$(dirname "$0")/.."
if [[ "${1:-}" == "test" || "${1:-}" == "bench" ]]; then
    # The versions that package-lock.json pins, once per checkout.
    if [[ ! -f "$root"/tests/js/node_modules/.package-lock.json ||
          "$root"/tests/js/package-lock.json -nt "$root"/tests/js/node_modules/.package-lock.json ]]; then
        npm ci --prefix "$root/tests/js" --no-audit --no-fund
    fi
fi
