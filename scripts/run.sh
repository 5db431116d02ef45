#!/usr/bin/env bash
# Sets up, builds and starts the program in the demo event folder demo/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh"
bash "$ROOT/scripts/build.sh" "$ROOT/build"
DEMO="$ROOT/demo"
if [ ! -e "$DEMO/.demo-ready" ]; then
  mkdir -p "$DEMO/奖品图片" "$DEMO/背景图片" "$DEMO/抽奖音乐"
  if [ -x "$ROOT/build/app/ZorvaneDemo" ]; then "$ROOT/build/app/ZorvaneDemo" "$DEMO"; fi
  if [ -f "$ROOT/scripts/make_music.sh" ]; then bash "$ROOT/scripts/make_music.sh" "$DEMO/抽奖音乐" || true; fi
  touch "$DEMO/.demo-ready"
fi
cd "$DEMO"
exec "$ROOT/build/app/ZorvaneLucky"
