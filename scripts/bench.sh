#!/usr/bin/env bash
# Builds and runs the benchmarks; each line: <name> <median> <unit> [ref=.. ratio=..]
# followed by "was=<figure>" when the previous run (kept in build/bench-last.txt,
# or the file named by BENCH_BASELINE) had that figure, so a change shows its
# effect beside the old one.
#   usage: bench.sh [BENCHMARK|FIGURE...]   (bench_draw bench_grid bench_names bench_stage: all by default)
# Figures at 1,000,000 participants take a few minutes; the whole run stays
# well under a quarter of an hour on two cores. The stage's tick figures run
# on their own Xvfb servers when Xvfb is installed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh" >&2
bash "$ROOT/scripts/build.sh" "$ROOT/build" >&2
# The stage is measured maximized on a 1920 x 1080 screen.
export QT_QPA_PLATFORM="offscreen:configfile=$ROOT/tests/offscreen-1920x1080.json"
BASELINE="${BENCH_BASELINE:-$ROOT/build/bench-last.txt}"
# An argument that is not a benchmark program names a figure of bench_stage
# (tick_1m_500_x11, tick_4k_500_x11, load_prize_1m, stall_1m): only the parts
# measuring the figures named run.
BENCHES=()
FIGURES=()
for a in "$@"; do
  if [ -x "$ROOT/build/bench/$a" ]; then BENCHES+=("$a"); else FIGURES+=("$a"); fi
done
if [ ${#FIGURES[@]} -gt 0 ]; then
  export BENCH_FIGURES="${FIGURES[*]}"
  BENCHES+=(bench_stage)
fi
[ ${#BENCHES[@]} -gt 0 ] || BENCHES=(bench_draw bench_grid bench_names bench_stage)
CURRENT="$(mktemp)"
trap 'rm -f "$CURRENT" "$CURRENT.keep"' EXIT
for b in "${BENCHES[@]}"; do
  "$ROOT/build/bench/$b" 2>/dev/null >>"$CURRENT"
done
[ -s "$CURRENT" ] || { echo "no figures" >&2; exit 1; }
if [ -s "$BASELINE" ]; then
  # Each figure beside the previous run's.
  awk 'NR == FNR { was[$1] = $2; next } { print $0 (($1 in was) ? "  was=" was[$1] : "") }' "$BASELINE" "$CURRENT"
  # The figures of this run become the baseline of the next (figures not run now are kept).
  awk 'NR == FNR { now[$1] = 1; next } !($1 in now)' "$CURRENT" "$BASELINE" >"$CURRENT.keep"
  cat "$CURRENT" "$CURRENT.keep" >"$BASELINE"
  rm -f "$CURRENT.keep"
else
  cat "$CURRENT"
  cp "$CURRENT" "$BASELINE"
fi
