#!/usr/bin/env bash
# Keeps the house rules: clang-tidy (the checks of .clang-tidy: naming, bugprone,
# performance) over every source file of the project, two at a time, and
# clang-format's check over every source file. Any finding fails the run.
#   usage: tidy.sh [BUILD_FOLDER]   (default build/; its compile_commands.json is used)
# The fuzz targets are checked with the compile lines of build-fuzz/ (configured
# here when missing, as scripts/fuzz.sh configures it).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
FUZZ_BUILD="$ROOT/build-fuzz"
TIDY=clang-tidy-14
FORMAT=clang-format-14
bash "$ROOT/scripts/deps.sh" clang-tidy-14 clang-format-14 clang libclang-rt-14-dev >&2

DIRS=(app common data names prizes settings tests bench fuzz tools)
cd "$ROOT"
mapfile -t SOURCES < <(find "${DIRS[@]}" \( -name '*.cpp' -o -name '*.c' -o -name '*.h' \) \
                         -not -path '*/corpus/*' -not -path '*/regressions/*' | sort)

if [ ! -f "$BUILD/compile_commands.json" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ ! -f "$FUZZ_BUILD/compile_commands.json" ]; then
  cmake -S "$ROOT" -B "$FUZZ_BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUCKY_FUZZ=ON \
        -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
# The generated sources (moc, resources) exist once the build has run; a file
# that includes its own moc output needs it.
cmake --build "$BUILD" -j2 >/dev/null

# The translation units: every .cpp file (headers are checked through them).
UNITS=()
for f in "${SOURCES[@]}"; do
  case "$f" in *.cpp) UNITS+=("$f") ;; esac
done
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
HEADERS="^$ROOT/($(IFS='|'; echo "${DIRS[*]}"))/"
export ROOT BUILD FUZZ_BUILD TIDY HEADERS OUT
check_unit() {
  local db="$BUILD"
  case "$1" in fuzz/*) db="$FUZZ_BUILD" ;; esac
  # The findings are collected from the output; the exit code says only that there were some.
  "$TIDY" -p "$db" --quiet --header-filter="$HEADERS" "$ROOT/$1" >"$OUT/$(echo "$1" | tr / _).log" 2>&1 || true
}
export -f check_unit
start=$(date +%s)
printf '%s\n' "${UNITS[@]}" | xargs -P2 -I{} bash -c 'check_unit "$1"' _ {}

# Every finding once (a header's are reported by each file that includes it).
cat "$OUT"/*.log | grep -E '^/.*:[0-9]+:[0-9]+: (warning|error): ' | sort -u >"$OUT/findings" || true
findings=$(wc -l <"$OUT/findings")
sed "s|^$ROOT/||" "$OUT/findings"
echo "tidy: ${#UNITS[@]} files in $(($(date +%s) - start)) s, $findings findings"

format_failed=0
"$FORMAT" --dry-run -Werror --style=file "${SOURCES[@]}" || format_failed=1
echo "format: ${#SOURCES[@]} files, $([ $format_failed -eq 0 ] && echo clean || echo 'not clean (clang-format -i)')"
[ "$findings" -eq 0 ] && [ "$format_failed" -eq 0 ]
