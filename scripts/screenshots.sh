#!/usr/bin/env bash
# Remakes the README's pictures: the main window under Xvfb with a conversion
# done, its result rendered by a headless browser, and the gradient dialog;
# the preview, 保存形式, the gradient dialog and the main window at twice the
# scale and under qt6ct's dark scheme.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
command -v chromium >/dev/null || { sudo_=""; [[ $(id -u) -ne 0 ]] && sudo_=sudo;
    DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq chromium; }

cmake -S . -B build/docs -G Ninja -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_DOCS=ON
cmake --build build/docs --target makescreenshot makewindowshots

out=docs/screenshots
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
    build/docs/docs/makescreenshot "$out/main-window.png" "$tmp/result.html" \
    "$out/gradient-dialog.png"

# At twice the scale; under a dark theme (qt6ct's "darker", in settings of
# the run's own).
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2048x1536x24" \
    build/docs/docs/makewindowshots "$out" 2x
mkdir -p "$tmp/config/qt6ct"
printf '[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\ncustom_palette=true\nstyle=Fusion\n' \
    >"$tmp/config/qt6ct/qt6ct.conf"
QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME="$tmp/config" \
    xvfb-run -a -s "-screen 0 1280x1024x24" build/docs/docs/makewindowshots "$out" dark

sandbox=()
[[ $(id -u) -eq 0 ]] && sandbox=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$tmp/profile" "${sandbox[@]}" \
    --hide-scrollbars --window-size=620,150 --screenshot="$out/result-in-browser.png" \
    "file://$tmp/result.html"
echo "Wrote $out/main-window.png, $out/result-in-browser.png, $out/gradient-dialog.png and the pictures at 2x and dark"
