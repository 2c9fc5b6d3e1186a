#!/bin/sh
# Checks the C/C++ files as CI does: clang-format in check mode over every one
# of them, then clang-tidy with the project's .clang-tidy over every source
# file in clang's compile database, which a configure of BUILD_DIR writes (no
# build needed). Any finding fails.
#   scripts/check-style.sh [BUILD_DIR]      (default build-tidy; JOBS=2)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-tidy}
jobs=${JOBS:-2}

# Every C and C++ file lives in these folders; none of them holds build output.
files=$(find lib tools tests bench fuzz -type f \( -name '*.cc' -o -name '*.h' -o -name '*.c' \) | sort)
echo "check-style: clang-format over $(echo "$files" | wc -l) files"
# shellcheck disable=SC2086 # one file name a word
clang-format --dry-run --Werror $files

# With the fuzz targets, so that their sources are in the database too.
if [ ! -f "$build/compile_commands.json" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DKYP_FUZZ=ON >/dev/null
fi
echo "check-style: clang-tidy over $build/compile_commands.json"
# This tree's sources only, not the include probes that the build writes.
run-clang-tidy -quiet -j "$jobs" -p "$build" "^$(pwd)/(lib|tools|tests|bench|fuzz)/" \
  >"$build/clang-tidy.log" 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E '(warning|error): ' | sort -u
  echo "check-style: clang-tidy found the above (full output in $build/clang-tidy.log)"
  exit 1
}
echo "check-style: no findings"
