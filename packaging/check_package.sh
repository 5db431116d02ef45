#!/usr/bin/env bash
# The package test: makes the Debian package in the build folder when it is
# missing or older than what it packages, checks it with lintian (no error,
# no warning), unpacks it into a temporary folder (nothing is installed on the
# system), validates its control fields, documentation, desktop entry and
# AppStream metadata, and starts the unpacked programs: the command line
# (--help, --version, a refused option) with no display and no file made, the
# program offscreen on an event folder and on the default event folder, and
# the demo maker.   usage: check_package.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
SRC="$(cd "$2" && pwd)"
ID=com.zorvane.lucky
PKG=zorvane-lucky
cd "$BUILD"
DEB="$(ls -t ${PKG}_*.deb 2>/dev/null | head -n1 || true)"
if [ -z "$DEB" ] || [ -n "$(find app/ZorvaneLucky tools/ZorvaneDemo packaging/icons packaging/doc "$SRC/packaging" \
                             "$SRC/assets/music" -newer "$DEB" -print -quit)" ]; then
  echo "== making the package"
  cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
  DEB="$(ls -t ${PKG}_*.deb | head -n1)"
fi
echo "== $DEB"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
ROOT="$TMP/root"
dpkg-deb -x "$DEB" "$ROOT"

fail() { echo "FAIL: $*"; exit 1; }
VERSION="$(dpkg-deb -f "$DEB" Version)"

# lintian: no error and no warning (an override would carry its reason beside it).
echo "== lintian"
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh installs it)"
rc=0
lintian --fail-on error,warning --display-info "$DEB" >"$TMP/lintian.txt" 2>&1 || rc=$?
cat "$TMP/lintian.txt"
if [ "$rc" -ne 0 ] || grep -qE '^[EW]: ' "$TMP/lintian.txt"; then fail "lintian: exit $rc, errors or warnings"; fi

# Dependencies computed from the shared libraries, the plugins named, and what
# the Chinese texts need without Recommends: a font that draws them, Qt's translations.
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
echo "Depends: $DEPENDS"
for lib in libqt6widgets6 libqt6multimedia6 libsqlcipher libgsf-1 libxlsxwriter qt6-qpa-plugins \
           gstreamer1.0-plugins-good qt6-translations-l10n; do
  grep -q "$lib" <<<"$DEPENDS" || fail "Depends lacks $lib"
done
# One alternative of the Chinese fonts, each of which draws the stage's texts.
tr ',' '\n' <<<"$DEPENDS" | grep -qxE ' *fonts-noto-cjk \| fonts-wqy-zenhei \| fonts-wqy-microhei \| fonts-arphic-uming *' ||
  fail "Depends lacks the Chinese font alternatives"
if dpkg-deb -f "$DEB" Recommends | grep -q .; then fail "Recommends left: $(dpkg-deb -f "$DEB" Recommends)"; fi
# The extended description fits in 80 columns.
if dpkg-deb -f "$DEB" Description | awk 'length > 80' | grep -q .; then fail "description line too long"; fi

[ -x "$ROOT/usr/bin/ZorvaneLucky" ] || fail "no program on the PATH"
[ -x "$ROOT/usr/bin/ZorvaneDemo" ] || fail "no demo maker"
[ -f "$ROOT/usr/share/zorvane-lucky/music/Start/worldcup.mp3" ] || fail "no music"
for s in 16 22 24 32 48 64 128 256; do
  icon="$ROOT/usr/share/icons/hicolor/${s}x${s}/apps/$ID.png"
  file "$icon" | grep -q "PNG image data, $s x $s" || fail "icon $s: $(file "$icon")"
done

# The copyright file (machine-readable), the changelog naming this version, the manual pages.
DOC="$ROOT/usr/share/doc/$PKG"
head -n1 "$DOC/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright file is not machine-readable"
zcat "$DOC/changelog.gz" >"$TMP/changelog"
[ "$(dpkg-parsechangelog -l "$TMP/changelog" -S Version)" = "$VERSION" ] || fail "changelog does not start at $VERSION"
for page in ZorvaneLucky ZorvaneDemo; do
  man="$ROOT/usr/share/man/man1/$page.1.gz"
  file "$man" | grep -q 'gzip compressed' || fail "no manual page $page"
  zcat "$man" | grep -q "^$page \\\\- " || fail "manual page $page: no NAME line"
  zcat "$man" | grep -q "$VERSION" || fail "manual page $page does not name $VERSION"
done

# The desktop entry: valid, one main category, and it takes a folder.
ENTRY="$ROOT/usr/share/applications/$ID.desktop"
desktop-file-validate "$ENTRY" || fail "desktop entry"
MAIN="AudioVideo Audio Video Development Education Game Graphics Network Office Science Settings System Utility"
n=0
for c in $(sed -n 's/^Categories=//p' "$ENTRY" | tr ';' ' '); do
  for m in $MAIN; do [ "$c" = "$m" ] && n=$((n + 1)); done
done
[ "$n" -eq 1 ] || fail "the desktop entry names $n main categories"
grep -qx 'Exec=ZorvaneLucky --default-event %f' "$ENTRY" || fail "Exec: $(grep ^Exec= "$ENTRY")"
appstreamcli validate --no-net "$ROOT/usr/share/metainfo/$ID.metainfo.xml" || fail "metainfo"
grep -q "<release version=\"$VERSION\"" "$ROOT/usr/share/metainfo/$ID.metainfo.xml" || fail "metainfo lacks release $VERSION"

# The command line, answered with no display and no window: nothing is made in the folder.
echo "== command line"
EMPTY="$TMP/empty"
mkdir -p "$EMPTY"
run_bare() { (cd "$EMPTY" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$ROOT/usr/bin/ZorvaneLucky" "$@"); }
OUT="$(run_bare --version)" || fail "--version exit $?"
[ "$OUT" = "ZorvaneLucky $VERSION" ] || fail "--version said: $OUT"
OUT="$(run_bare -v)" || fail "-v exit $?"
[ "$OUT" = "ZorvaneLucky $VERSION" ] || fail "-v said: $OUT"
OUT="$(run_bare --help)" || fail "--help exit $?"
grep -q '^Usage: ZorvaneLucky \[options\] \[FOLDER\]' <<<"$OUT" || fail "--help said: $OUT"
grep -q -- '--default-event' <<<"$OUT" || fail "--help does not name --default-event"
rc=0
run_bare --bogus >"$TMP/out.txt" 2>"$TMP/err.txt" || rc=$?
[ "$rc" -eq 2 ] || fail "--bogus: exit $rc"
[ ! -s "$TMP/out.txt" ] || fail "--bogus wrote to standard output"
grep -q "bogus" "$TMP/err.txt" && grep -q '^Usage: ZorvaneLucky' "$TMP/err.txt" || fail "--bogus: $(cat "$TMP/err.txt")"
[ -z "$(ls -A "$EMPTY")" ] || fail "the command line made files: $(ls -A "$EMPTY")"

# The unpacked program on an event folder of its own ...
echo "== program"
export QT_QPA_PLATFORM=offscreen ZORVANE_FIRST_FRAME_PROBE=1 HOME="$TMP/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR
start() { (cd "$TMP" && timeout 120 "$ROOT/usr/bin/ZorvaneLucky" "$@" 2>"$TMP/err.txt") || { cat "$TMP/err.txt"; fail "program $*"; }; }
EVENT="$TMP/events/年会 2027"
grep -qx first-frame <<<"$(start "$EVENT")" || { cat "$TMP/err.txt"; fail "no first frame"; }
[ -f "$EVENT/Kalvandra.dll" ] || fail "no database in the event folder"
ls "$EVENT/奖品图片/"*.png >/dev/null || fail "no prize pictures"
ls "$EVENT/背景图片/"*.jpg >/dev/null || fail "no stage background"
[ -f "$EVENT/抽奖音乐/Start/worldcup.mp3" ] || fail "music not copied into the event folder"
# ... as the desktop menu starts it: with no documents folder, the default event folder is in the home folder,
grep -qx first-frame <<<"$(start --default-event)" || fail "no first frame (default event)"
[ -f "$HOME/Zorvane抽奖/Kalvandra.dll" ] || fail "no default event folder in the home folder"
[ ! -e "$HOME/Documents" ] || fail "~/Documents was made"
# ... in the desktop's documents folder when it has one (user-dirs.dirs),
mkdir -p "$HOME/.config" "$HOME/文档"
echo 'XDG_DOCUMENTS_DIR="$HOME/文档"' >"$HOME/.config/user-dirs.dirs"
grep -qx first-frame <<<"$(start --default-event)" || fail "no first frame (default event in 文档)"
[ -f "$HOME/文档/Zorvane抽奖/Kalvandra.dll" ] || fail "no default event folder in the documents folder"
# ... and with a folder dropped on the entry (%f), that folder.
OTHER="$TMP/events/dropped"
grep -qx first-frame <<<"$(start --default-event "$OTHER")" || fail "no first frame (folder and --default-event)"
[ -f "$OTHER/Kalvandra.dll" ] || fail "the folder given with --default-event was not opened"

# The installed demo maker: a ready event, with the packaged music.
echo "== demo"
DEMO="$TMP/demo"
(cd "$TMP" && timeout 120 "$ROOT/usr/bin/ZorvaneDemo" "$DEMO") >/dev/null || fail "demo maker"
for f in Start/worldcup.mp3 end/end.mp3 背景音乐1.mp3; do
  cmp -s "$DEMO/抽奖音乐/$f" "$ROOT/usr/share/zorvane-lucky/music/$f" || fail "demo event lacks the music $f"
done
grep -qx first-frame <<<"$(start "$DEMO")" || fail "no first frame (demo)"
echo "package ok"
