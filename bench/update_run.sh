#!/bin/sh
# A full update run (both bundles downloaded from nginx on loopback, the device
# simulator at full speed): its wall time over the protocol's floor, which is
# the fixed pauses (3 s + 6 s + 3 s) plus the time the data took on the wire.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-bench.XXXXXX")
. "$here/../scripts/sandbox.sh"
trap 'sandbox_stop; rm -rf "$work"' EXIT

sandbox_publish 1048576 2097152
sandbox_serve
sandbox_device
sandbox_updater

runs=${KYP_BENCH_RUNS:-3}
for i in $(seq "$runs"); do
  : >"$work/sim.log"
  start=$(date +%s%N)
  TMPDIR="$work/tmp" "$sandbox_updater_path" -port "$sandbox_port" -url "$sandbox_url" >/dev/null
  end=$(date +%s%N)
  # The wire time of both bundles, from the device's own log.
  transfer=$(awk '$2 == "data-begin" { b = $1 } $2 == "data-end" { t += $1 - b } END { printf "%.6f", t }' "$work/sim.log")
  awk -v s="$start" -v e="$end" -v t="$transfer" -v i="$i" 'BEGIN {
    wall = (e - s) / 1e9; floor = 12 + t
    printf "update run %d (1 MiB + 2 MiB bundles): wall %.3f s, floor %.3f s (transfer %.3f s), over by %.1f ms (target <= 50 ms)\n", i, wall, floor, t, (wall - floor) * 1000
  }'
done
