#!/usr/bin/env bash
# install_test.sh BUILD: installs the build into a temporary DESTDIR under the prefix /usr/local
# and checks that everything lands where it belongs, that the installed programs find the card
# library through their RPATH, that torvikctl and the card library link no display library, and
# that an installed torvikctl reads the installed registry file.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/usr/local
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=$stage$prefix
fail=0
for f in bin/torvik bin/torvikctl lib/libAds841.so share/torvik/registry.reg \
         share/applications/torvik.desktop \
         share/icons/hicolor/16x16/apps/torvik.png share/icons/hicolor/32x32/apps/torvik.png \
         share/icons/hicolor/48x48/apps/torvik.png share/icons/hicolor/128x128/apps/torvik.png; do
  [ -f "$root/$f" ] || { echo "missing: $prefix/$f"; fail=1; }
done
# Only the shipped card library, never its test build.
if find "$stage" -name 'libAds841Test*' | grep -q .; then echo "the test card library was installed"; fail=1; fi
for p in torvik torvikctl; do
  lib=$(ldd "$root/bin/$p" | awk '$1 == "libAds841.so" { print $3 }')
  [ -n "$lib" ] && [ "$(realpath "$lib")" = "$(realpath "$root/lib/libAds841.so")" ] || { echo "$p: libAds841.so resolves to '${lib:-nothing}'"; fail=1; }
done
# The command-line tool and the card library need no display: no X11, GLX, GL or font library.
for f in bin/torvikctl lib/libAds841.so; do
  display=$(ldd "$root/$f" | awk '$1 ~ /^lib(X|xcb|GL|OpenGL|GLX|GLU|freetype|fontconfig)/ { print $1 }' | xargs)
  [ -z "$display" ] || { echo "$f links display libraries: $display"; fail=1; }
done
# The installed program finds the default registry in share/torvik (the shipped file has two
# simulated ports); card state stays inside the stage.
cd "$stage"  # torvikctl writes its log into the current directory
out=$(env -u TORVIK_REGISTRY TORVIK_CARD_DIR="$stage/card" "$root/bin/torvikctl" devices 2>&1) || true
grep -q 'PCL-841 port 2' <<<"$out" || { echo "installed torvikctl devices: $out"; fail=1; }
desktop-file-validate "$root/share/applications/torvik.desktop" || fail=1
# The PNG header: width, height, 8 bits per channel, colour type 6 (RGBA).
header=$(od -An -tu1 -j16 -N10 "$root/share/icons/hicolor/48x48/apps/torvik.png" | xargs)
[ "$header" = "0 0 0 48 0 0 0 48 8 6" ] || { echo "48x48 icon header: $header"; fail=1; }
exit $fail
