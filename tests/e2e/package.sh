#!/usr/bin/env bash
# End to end: the Debian package. Made with cpack from the build folder, its
# fields and file list checked, unpacked into a throw-away root, the unpacked
# program asked for its version and started in a real X server, its metadata
# validated, and lintian run over it (errors fail; warnings are printed).
# Skipped (77) when cpack or dpkg-deb is missing.
# Usage: package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
here=$(dirname "$(realpath "$0")")
. "$here/xsession.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'stop_x; rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || fail "cpack: $(tail -n 5 "$work/cpack.log")"
deb="$work/out/orvellin_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvellin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = x11 ] || fail "Section: $(field Section)"
grep -Eq '^.+ <[^ ]+@[^ ]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description: $(field Description)"
# The run-time libraries, as dpkg-shlibdeps finds them in the binary.
depends=$(field Depends | sed 's/ *([^)]*)//g; s/, */\n/g')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6; do
    grep -qxF "$lib" <<<"$depends" || fail "Depends lacks $lib: $(field Depends)"
done

# Every file the package installs, and nothing else.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/files"
sort >"$work/wanted" <<EOF2
usr/bin/orvellin
usr/share/applications/orvellin.desktop
usr/share/doc/orvellin/changelog.gz
usr/share/doc/orvellin/copyright
usr/share/icons/hicolor/128x128/apps/orvellin.png
usr/share/icons/hicolor/16x16/apps/orvellin.png
usr/share/icons/hicolor/24x24/apps/orvellin.png
usr/share/icons/hicolor/256x256/apps/orvellin.png
usr/share/icons/hicolor/32x32/apps/orvellin.png
usr/share/icons/hicolor/48x48/apps/orvellin.png
usr/share/icons/hicolor/64x64/apps/orvellin.png
usr/share/icons/hicolor/scalable/apps/orvellin.svg
usr/share/man/man1/orvellin.1.gz
usr/share/metainfo/$(cd "$build/dist" && ls ./*.metainfo.xml | sed 's|^\./||')
EOF2
diff -u "$work/wanted" "$work/files" >&2 || fail "the package's files differ from the list above"

# Dependencies that this machine's package lists can satisfy.
if command -v apt-get >/dev/null; then
    apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
        || fail "apt-get cannot install it: $(tail -n 3 "$work/apt.log")"
fi

# Unpacked, the program runs from its new place.
root="$work/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin/orvellin"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" --version)" = "orvellin $version" ] \
    || fail "--version of the unpacked program: $("$bin" --version 2>&1)"
for size in 16 24 32 64 128 256; do
    [ "$(identify -format %wx%h "$root/usr/share/icons/hicolor/${size}x${size}/apps/orvellin.png")" = "${size}x${size}" ] \
        || fail "the ${size}x${size} icon is not that size"
done
zcat "$root/usr/share/man/man1/orvellin.1.gz" | grep -qF '\-\-server' || fail "the manual page lacks --server"
if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/orvellin.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page: $warnings"
fi
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/orvellin.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/as.log" 2>&1 \
        || fail "AppStream metadata: $(cat "$work/as.log")"
    grep -q "orvellin.desktop</launchable>" "$root"/usr/share/metainfo/*.metainfo.xml || fail "no launchable"
fi

start_x
"$bin" 2>"$work/app.err" &
app=$!
wid=$(window_id "The Marivane v1.0") || fail "the unpacked program opened no window: $(cat "$work/app.err")"
dial() {
    import -window "$wid" "$work/shot.png" 2>/dev/null || return 1
    [ "$(count_colour "$work/shot.png" 200x200+16+1 145,162,172)" -gt 1000 ]
}
wait_for 5 dial || fail "the unpacked program shows no dial"
kill "$app"
wait "$app" 2>/dev/null || true

if command -v lintian >/dev/null; then
    lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>/dev/null || true
    grep '^W: ' "$work/lintian.log" || true
    ! grep -q '^E: ' "$work/lintian.log" || fail "lintian: $(grep '^E: ' "$work/lintian.log")"
else
    echo "no lintian: not run"
fi
echo "package end-to-end: passed ($(basename "$deb"))"
