#!/bin/sh
# kyp-index check over the one-million-release index beside the updater's
# reader, and its peak memory beside that for 1,000 releases.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
"$bin/index_bench"
