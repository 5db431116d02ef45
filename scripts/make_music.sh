#!/usr/bin/env bash
# Regenerates the demo draw music in assets/music/ (needs python3 and lame).
# The generated MP3 files are kept in the repository, so this only runs by hand.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
python3 "$ROOT/scripts/make_music.py" "$TMP"
OUT="$ROOT/assets/music"
mkdir -p "$OUT/Start" "$OUT/end"
lame --quiet -m m -b 48 "$TMP/start.wav" "$OUT/Start/worldcup.mp3"
lame --quiet -m m -b 48 "$TMP/end.wav" "$OUT/end/end.mp3"
lame --quiet -m m -b 48 "$TMP/background.wav" "$OUT/背景音乐1.mp3"
