#!/bin/sh
# Builds the station and the index tool with clang under ThreadSanitizer and
# runs their tests, the unit ones and those of the built programs, with the
# clean-up table's (the slow ones left out: they only wait). Any race found
# fails the run: the tests' own programs exit with TSan's status, and a
# program started by a test that reports one no longer ends as expected.
#
#   scripts/tsan-check.sh [build folder, build-tsan by default]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
./scripts/install-deps.sh

tests="station_unit_test index_test station_test kyp_index_test cleanup_test"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DKYP_WERROR=ON \
  -DKYP_SANITIZE=thread ${CMAKE_FLAGS:-}
# shellcheck disable=SC2086
cmake --build "$build" -j "${JOBS:-2}" --target kyp-update kyp-station kyp-index kyp-sim $tests

# The tests of the programs not built here have placeholders; left out. Three
# at a time: most of them wait on a device's pauses.
export TSAN_OPTIONS="second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
cd "$build"
ctest --output-on-failure -j "${TEST_JOBS:-3}" -LE slow \
  -E '_NOT_BUILT|_sees_|_not_|^(man_pages|completion|station_completion|index_completion|install)$'
