#!/usr/bin/env bash
# Sets up, builds and makes the Debian package build/zorvane-lucky_<version>_<arch>.deb.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh"
bash "$ROOT/scripts/build.sh" "$ROOT/build"
cd "$ROOT/build"
cpack -G DEB
ls -1 "$ROOT"/build/zorvane-lucky_*.deb
