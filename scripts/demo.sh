#!/bin/sh
# A full update run to watch: the device simulator paced at the device's line
# speed, nginx on 127.0.0.1 publishing one hazard database and one firmware
# release, and the updater run against both. Everything it starts is stopped
# on every way out. Usage: scripts/demo.sh [bin-directory]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-demo.XXXXXX")
. "$here/sandbox.sh"
trap 'sandbox_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

sandbox_publish 65536 98304
sandbox_serve
# At the real device's 115200 baud, so that the progress can be followed.
sandbox_device -baud 115200 -banner 2
sandbox_updater

echo "\$ kyp-update -port $sandbox_port -url $sandbox_url"
echo
TMPDIR="$work/tmp" "$sandbox_updater_path" -port "$sandbox_port" -url "$sandbox_url"
