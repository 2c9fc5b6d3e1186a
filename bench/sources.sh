#!/bin/sh
# The update sources: the releases.json reader beside python3's json module and
# a 1 GiB HTTPS download beside the curl tool, time and peak memory of each.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
"$bin/sources_bench"
