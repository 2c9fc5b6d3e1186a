#!/bin/sh
# A signature's verification over the 100 MB index beside the updater's
# reading of it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
"$bin/signature_bench" "$bin"
