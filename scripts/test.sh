#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   0. the house rules: clang-tidy and clang-format's check over every source
#      file (scripts/tidy.sh; any finding fails the run),
#   1. the whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (any report fails the run),
#   2. each libFuzzer target over its corpus and kept crash inputs, then briefly fuzzed,
#   3. the whole suite in the normal build.
# GUI tests run on Qt's offscreen platform. `--quick` runs step 3 only.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
QUICK=0
if [ "${1:-}" = "--quick" ]; then QUICK=1; fi
bash "$ROOT/scripts/deps.sh" clang libclang-rt-14-dev
export QT_QPA_PLATFORM=offscreen
# Every build this command makes treats warnings as errors (scripts/fuzz.sh reads it too).
export LUCKY_WERROR=ON
bash "$ROOT/scripts/build.sh" "$ROOT/build" -DLUCKY_WERROR=ON
if [ "$QUICK" -eq 0 ]; then
  echo "== house rules (clang-tidy, clang-format)"
  bash "$ROOT/scripts/tidy.sh" "$ROOT/build"
  echo "== sanitizer build (ASan + UBSan)"
  bash "$ROOT/scripts/build.sh" "$ROOT/build-asan" -DLUCKY_SANITIZE=ON -DLUCKY_WERROR=ON
  (cd "$ROOT/build-asan" && ctest --output-on-failure -j2)
  echo "== fuzz targets"
  bash "$ROOT/scripts/fuzz.sh" "${FUZZ_SECONDS:-10}"
fi
echo "== test suite"
cd "$ROOT/build"
ctest --output-on-failure -j2
