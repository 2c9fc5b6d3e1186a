#!/bin/sh
# kyp-station figures: 32 paced devices beside one kyp-update run, and detection latency.
# Usage: bench/station.sh <directory of the built programs>
set -eu
bin=${1:?usage: station.sh <directory of the built programs>}
exec "$bin/station_bench" "$bin"
