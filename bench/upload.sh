#!/bin/sh
# Upload figures against kyp-sim: data-phase speed, paced upload time, peak memory.
# Usage: bench/upload.sh <directory of the built programs>
set -eu
bin=${1:?usage: upload.sh <directory of the built programs>}
exec "$bin/upload_bench" "$bin"
