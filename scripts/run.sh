#!/usr/bin/env bash
# Sets up, builds the program and the demo maker (not the tests: scripts/test.sh
# builds those) and starts the program in the demo event folder demo/.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh"
bash "$ROOT/scripts/build.sh" "$ROOT/build" --target ZorvaneLucky ZorvaneDemo
DEMO="$ROOT/demo"
if [ ! -e "$DEMO/.demo-ready" ]; then
  mkdir -p "$DEMO/奖品图片" "$DEMO/背景图片" "$DEMO/抽奖音乐"
  "$ROOT/build/tools/ZorvaneDemo" "$DEMO"
  cp -rn "$ROOT/assets/music/." "$DEMO/抽奖音乐/"
  touch "$DEMO/.demo-ready"
fi
cd "$DEMO"
exec "$ROOT/build/app/ZorvaneLucky"
