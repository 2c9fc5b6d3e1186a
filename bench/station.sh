#!/bin/sh
# kyp-station figures: 32 paced devices beside one kyp-update run, the peak memory
# with 64, with and without the service record, detection latency (median,
# maximum), and the idle cost with 20,000 dangling by-path links (about a
# minute in all).
# Usage: bench/station.sh <directory of the built programs>
set -eu
bin=${1:?usage: station.sh <directory of the built programs>}
exec "$bin/station_bench" "$bin"
