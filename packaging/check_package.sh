#!/usr/bin/env bash
# The package test: makes the Debian package in the build folder when it is
# missing or older than what it packages, unpacks it into a temporary folder
# (nothing is installed on the system), validates its desktop entry and its
# AppStream metadata, and starts the unpacked program offscreen in an event
# folder.   usage: check_package.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
ID=com.zorvane.lucky
cd "$BUILD"
DEB="$(ls -t zorvane-lucky_*.deb 2>/dev/null | head -n1 || true)"
if [ -z "$DEB" ] || [ -n "$(find app/ZorvaneLucky tools/ZorvaneDemo packaging/icons "$SRC/packaging" "$SRC/assets/music" \
                             -newer "$DEB" -print -quit)" ]; then
  echo "== making the package"
  cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
  DEB="$(ls -t zorvane-lucky_*.deb | head -n1)"
fi
echo "== $DEB"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
ROOT="$TMP/root"
dpkg-deb -x "$DEB" "$ROOT"

fail() { echo "FAIL: $*"; exit 1; }
# Dependencies computed from the shared libraries, and the plugins named.
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
echo "Depends: $DEPENDS"
for lib in libqt6widgets6 libqt6multimedia6 libsqlcipher libgsf-1 libxlsxwriter libfreexl qt6-qpa-plugins \
           gstreamer1.0-plugins-good; do
  grep -q "$lib" <<<"$DEPENDS" || fail "Depends lacks $lib"
done
[ -x "$ROOT/usr/bin/ZorvaneLucky" ] || fail "no program on the PATH"
[ -x "$ROOT/usr/bin/ZorvaneDemo" ] || fail "no demo maker"
[ -f "$ROOT/usr/share/zorvane-lucky/music/Start/worldcup.mp3" ] || fail "no music"
for s in 16 22 24 32 48 64 128 256; do
  icon="$ROOT/usr/share/icons/hicolor/${s}x${s}/apps/$ID.png"
  file "$icon" | grep -q "PNG image data, $s x $s" || fail "icon $s: $(file "$icon")"
done
desktop-file-validate "$ROOT/usr/share/applications/$ID.desktop" || fail "desktop entry"
grep -q '^Categories=Office;Utility;$' "$ROOT/usr/share/applications/$ID.desktop" || fail "categories"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/$ID.metainfo.xml" || fail "metainfo"

# The unpacked program on an event folder of its own ...
export QT_QPA_PLATFORM=offscreen ZORVANE_FIRST_FRAME_PROBE=1 HOME="$TMP/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR
EVENT="$TMP/events/年会 2027"
OUT="$(cd "$TMP" && timeout 120 "$ROOT/usr/bin/ZorvaneLucky" "$EVENT" 2>"$TMP/err.txt")" || { cat "$TMP/err.txt"; fail "program"; }
grep -qx first-frame <<<"$OUT" || { cat "$TMP/err.txt"; fail "no first frame"; }
[ -f "$EVENT/Kalvandra.dll" ] || fail "no database in the event folder"
ls "$EVENT/奖品图片/"*.png >/dev/null || fail "no prize pictures"
ls "$EVENT/背景图片/"*.jpg >/dev/null || fail "no stage background"
[ -f "$EVENT/抽奖音乐/Start/worldcup.mp3" ] || fail "music not copied into the event folder"
# ... and as the desktop menu starts it: the default event folder in the documents folder.
OUT="$(cd "$TMP" && timeout 120 "$ROOT/usr/bin/ZorvaneLucky" --default-event 2>"$TMP/err.txt")" || { cat "$TMP/err.txt"; fail "program"; }
grep -qx first-frame <<<"$OUT" || fail "no first frame (default event)"
[ -f "$HOME/Documents/Zorvane抽奖/Kalvandra.dll" ] || fail "no default event folder"
echo "package ok"
