#!/bin/sh
# A bench to watch: four simulated KYPs paced at the device's line speed, with
# the by-path and by-id links of a device tree, plugged in one after another;
# one of them refuses its bundle, one comes back as a new node after each
# restart. nginx on 127.0.0.1 publishes the bundles, and kyp-station updates
# the bench side by side. Everything it starts is stopped on every way out.
# Usage: scripts/demo-station.sh [bin-directory]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-demo.XXXXXX")
. "$here/sandbox.sh"
devices=""
stop_bench() {
  for pid in $devices; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  devices=""
  sandbox_stop
}
trap 'stop_bench; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

sandbox_publish 65536 98304
sandbox_serve
mkdir -p "$work/dev" "$work/app" "$work/tmp"
cp "$bin/kyp-station" "$work/app/kyp-station"

# plug N ID [kyp-sim options...]: a device in slot usb-0:1.N.
plug() {
  slot=usb-0:1.$1
  id=$2
  shift 2
  "$bin/kyp-sim" -baud 115200 -banner 2 -tree "$work/dev" -slot "$slot" -id "$id" "$@" \
    >/dev/null &
  devices="$devices $!"
}

plug 1 Quorvel_KYP_0001-if00
plug 2 Quorvel_KYP_0002-if00 -come-back 1500

echo "\$ kyp-station -dev $work/dev -url $sandbox_url -once"
echo
TMPDIR="$work/tmp" "$work/app/kyp-station" -dev "$work/dev" -url "$sandbox_url" -once &
station=$!
sleep 3
plug 3 Quorvel_KYP_0003-if00 -reject 4
sleep 2
plug 4 Quorvel_KYP_0004-if00
status=0
wait "$station" || status=$?
echo
echo "(exit status $status: one device of the bench refused its bundle)"
