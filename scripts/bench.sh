#!/usr/bin/env bash
# Builds and runs the benchmarks; each line: <name> <median> <unit> [ref=.. ratio=..]
# Figures at 1,000,000 participants take a few minutes; the whole run stays
# well under a quarter of an hour on two cores.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh" >&2
bash "$ROOT/scripts/build.sh" "$ROOT/build" >&2
# The stage is measured maximized on a 1920 x 1080 screen.
export QT_QPA_PLATFORM="offscreen:configfile=$ROOT/tests/offscreen-1920x1080.json"
for b in bench_draw bench_grid bench_names; do
  "$ROOT/build/bench/$b" 2>/dev/null
done
