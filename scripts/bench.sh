#!/usr/bin/env bash
# Builds and runs the benchmarks; each line: <name> <median> <unit> [ref=.. ratio=..]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh"
bash "$ROOT/scripts/build.sh" "$ROOT/build"
export QT_QPA_PLATFORM=offscreen
for b in bench_draw bench_grid bench_names; do
  if [ -x "$ROOT/build/bench/$b" ]; then "$ROOT/build/bench/$b" 2>/dev/null; fi
done
