#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1): every target,
# or only the targets named after --target.
#   usage: build.sh [BUILD_FOLDER [CMAKE_OPTION...] [--target TARGET...]]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
shift || true
OPTIONS=()
TARGETS=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then
    shift
    TARGETS=("$@")
    break
  fi
  OPTIONS+=("$1")
  shift
done
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${OPTIONS[@]}" >/dev/null
if [ ${#TARGETS[@]} -gt 0 ]; then
  cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]}"
else
  cmake --build "$BUILD" -j"$(nproc)"
fi
