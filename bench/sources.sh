#!/bin/sh
# The update sources: the releases.json reader, from a file and end to end (the
# updater fetching the index from nginx, up to its "updating" line), beside
# python3's json.loads over the same bytes in memory, and the memory of a small
# index beside it; the updater against hostile indexes in gzip form (1 GB of
# skipped values, 300 M nested brackets, a 1 GB skipped string); and a 1 GiB
# HTTPS download beside the curl tool; time and peak memory of each.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
"$bin/sources_bench"
