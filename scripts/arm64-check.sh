#!/bin/sh
# Builds for 64-bit Arm with Debian's cross compiler and runs the unit tests
# under qemu's user-mode emulator: those of the libraries, the station's and
# the index tool's own, and the updater's option parser. Left out are:
# - the tests that talk to a local web server (nginx or the scripted one: the
#   HTTP client, the downloads, the index fetch), and the end-to-end tests of
#   the built programs in tests/ with the other tests registered there;
# - the tests of the serial layer over a pseudo-terminal (the line reader,
#   the port, send, and the station's bundle sender, which also plays the
#   device with the simulator), whose waits on the terminal never end under
#   the emulator;
# - the death tests, whose child the emulator can't follow (GoogleTest's
#   clone of the process hangs, and its fork and exec of the test program
#   needs binfmt_misc, which a container may not have), and the index
#   tool's unreadable sub-folder, whose forked child hangs there alike;
# - the slow ones, and the index's checks of long lists, minutes long emulated.
# Installs what it needs on a Debian 12 machine (adding the arm64
# architecture); sudo only where not root.
#
#   scripts/arm64-check.sh [build folder, build-arm64 by default]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-arm64}

packages="g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user-static binfmt-support cmake
ninja-build libcurl4-openssl-dev:arm64 zlib1g-dev:arm64 libssl-dev:arm64 libgtest-dev:arm64
libgmock-dev:arm64"
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  echo "installing:$missing"
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    $missing >/dev/null
fi

tests="base_test digest_test cleanup_test serial_test http_test releases_test run_test app_test
station_unit_test index_test"
cmake -S . -B "$build" -G Ninja -DKYP_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" ${CMAKE_FLAGS:-}
# The programs too, so that the whole code base is known to build for arm64.
# shellcheck disable=SC2086
cmake --build "$build" -j "${JOBS:-2}" --target kyp-update kyp-station kyp-index kyp-sim $tests

# ctest runs each test through the emulator that the toolchain file names.
# The programs in tests/ were not built: their placeholders are left out too.
export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
cd "$build"
left_out='_NOT_BUILT|_sees_|_not_|^(man_pages|completion|station_completion|index_completion|install)$'
left_out="$left_out|^(HttpClient|Download|LoadReleases)\\.|^(LineReader|SerialPort|Send|BundleSend)\\."
left_out="$left_out|DeathTest\\.|^MakeIndex\\.AnUnreadableSubfolderIsNamed$"
left_out="$left_out|^CheckIndex\\.ReleaseOrderHoldsForLongLists$|^ReleaseOrder\\.HoldsAcrossTheEdgesOfTheSpilledRuns$"
left_out="$left_out|^ReleaseOrder\\.ANumberGivenAgainNamesTheFirst$"
ctest --output-on-failure -j "${JOBS:-2}" -LE slow -E "$left_out"
