#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one over its corpus and
# the kept crash inputs, then fuzzes each for FUZZ_SECONDS (default 10) more.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_EACH="${1:-${FUZZ_SECONDS:-10}}"
# LUCKY_WERROR=ON (set by scripts/test.sh) builds with warnings as errors.
BUILD="$ROOT/build-fuzz"
bash "$ROOT/scripts/deps.sh" clang libclang-rt-14-dev
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUCKY_FUZZ=ON \
      -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUCKY_WERROR="${LUCKY_WERROR:-OFF}" >/dev/null
# The targets: the list LUCKY_FUZZ_TARGETS of fuzz/CMakeLists.txt, so that a new one is never left out.
read -r -a TARGETS <<<"$(sed -n 's/^set(LUCKY_FUZZ_TARGETS \(.*\))$/\1/p' "$ROOT/fuzz/CMakeLists.txt")"
[ "${#TARGETS[@]}" -gt 0 ] || { echo "fuzz: no targets in fuzz/CMakeLists.txt"; exit 1; }
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]}"
export QT_QPA_PLATFORM=offscreen
# Leaks are found as well (libFuzzer's -detect_leaks), but those of the system
# libraries listed, each with its reason, in tests/lsan.supp.
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
passed=0; failed=0
for t in "${TARGETS[@]}"; do
  corpus="$ROOT/fuzz/corpus/$t"
  work="$(mktemp -d)"
  cp -r "$corpus/." "$work/" 2>/dev/null || true
  inputs=("$work")
  if [ -d "$ROOT/fuzz/regressions/$t" ]; then inputs+=("$ROOT/fuzz/regressions/$t"); fi
  # Every kept input first, then a short run of new ones (new finds go to $work only).
  if "$BUILD/fuzz/$t" -detect_leaks=1 -runs=0 "${inputs[@]}" >/dev/null 2>"$work.log" &&
     "$BUILD/fuzz/$t" -detect_leaks=1 -max_total_time="$SECONDS_EACH" -artifact_prefix="$work/" "$work" \
       >/dev/null 2>>"$work.log"; then
    echo "fuzz $t: ok"; passed=$((passed + 1))
  else
    echo "fuzz $t: FAILED"; tail -30 "$work.log"; failed=$((failed + 1))
  fi
  rm -rf "$work" "$work.log"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
