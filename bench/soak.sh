#!/bin/sh
# The soak: many single-bundle uploads in a row to kyp-sim at full speed
# (random sizes from 0 to 1 MiB), then many update runs against local nginx,
# each with a fresh index. Prints the failures (must be 0), the updater's
# peak resident size per run (the last hundred runs must not need more than
# the first hundred) and the descriptors open at its exit that it did not
# inherit (must be none).
# Every upload waits out the protocol's 3 s pause, so the runs go in LANES
# side by side, each lane with a device of its own.
#   bench/soak.sh [bin-directory]
#   SOAK_UPLOADS (default 1000), SOAK_RUNS (default 200), SOAK_LANES (default 8)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
uploads=${SOAK_UPLOADS:-1000}
runs=${SOAK_RUNS:-200}
lanes=${SOAK_LANES:-8}
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-soak.XXXXXX")
. "$here/../scripts/sandbox.sh"
sims=""
trap 'for p in $sims; do kill "$p" 2>/dev/null; done; sandbox_stop; rm -rf "$work"' EXIT

cc -shared -fPIC -O2 -o "$work/probe.so" "$here/soak_probe.c"
sandbox_updater
updater=$sandbox_updater_path

# lane_device N: a simulated device for lane N; prints its port.
lane_device() {
  "$bin/kyp-sim" >"$work/sim-$1.out" 2>/dev/null &
  sims="$sims $!"
  for _ in $(seq 200); do [ -s "$work/sim-$1.out" ] && break; sleep 0.05; done
  head -n 1 "$work/sim-$1.out"
}

# probed NAME COMMAND...: runs the updater's command with the probe; records
# "NAME status peak-KiB leaked-descriptors [fd=target...]" in the results.
probed() {
  name=$1
  shift
  status=0
  LD_PRELOAD="$work/probe.so" KYP_SOAK_PROBE="$work/probe-$name" TMPDIR="$work/tmp" \
    "$@" >"$work/out-$name" 2>&1 || status=$?
  echo "$name $status $(cat "$work/probe-$name" 2>/dev/null || echo "- -")" >>"$work/results-$name"
}

# upload_lane N: single-bundle uploads i = N, N + lanes, ... below $uploads.
upload_lane() {
  port=$(lane_device "u$1")
  i=$1
  while [ "$i" -lt "$uploads" ]; do
    size=$(awk -v seed="$i" 'BEGIN { srand(seed); printf "%d", rand() * 1048577 }')
    head -c "$size" /dev/urandom >"$work/bundle-u$1.bin"
    probed "upload-$i" "$updater" -port "$port" -file "$work/bundle-u$1.bin"
    i=$((i + lanes))
  done
}

# run_lane N: update runs i = N, N + lanes, ... below $runs, each against a
# freshly published release of the lane's own (a hazard database only, so
# that no restart pause lies between two bundles).
run_lane() {
  port=$(lane_device "r$1")
  root="$work/www/lane$1/releases"
  mkdir -p "$root/db"
  i=$1
  while [ "$i" -lt "$runs" ]; do
    size=$(awk -v seed="$i" 'BEGIN { srand(seed + 7919); printf "%d", rand() * 1048577 }')
    rm -f "$root"/db/*
    head -c "$size" /dev/urandom >"$root/db/kyp-db-run$i.kydb"
    printf '{"database": [{"version": "run %d", "release": %d, "date": "2027-01-%03d",
      "file": "db/kyp-db-run%d.kydb"}], "firmware": []}\n' "$i" "$i" "$i" "$i" >"$root/releases.json"
    probed "run-$i" "$updater" -port "$port" -url "$sandbox_url/lane$1"
    i=$((i + lanes))
  done
}

# in_lanes FUNCTION: runs FUNCTION 0 .. lanes-1 side by side; prints the wall time.
in_lanes() {
  start=$(date +%s)
  pids=""
  n=0
  while [ "$n" -lt "$lanes" ]; do
    "$1" "$n" &
    pids="$pids $!"
    n=$((n + 1))
  done
  for p in $pids; do wait "$p"; done
  echo $(($(date +%s) - start))
}

# report KIND COUNT WALL: the figures of runs KIND-0 .. KIND-(COUNT-1).
report() {
  i=0
  while [ "$i" -lt "$2" ]; do
    cat "$work/results-$1-$i" 2>/dev/null || echo "$1-$i missing - -"
    i=$((i + 1))
  done | awk -v kind="$1" -v count="$2" -v wall="$3" -v lanes="$lanes" '
    { n = $1; sub(/.*-/, "", n); n += 0 }
    $2 != "0" || $3 == "-" { failures++; next }
    n < 100 { first += $3; if ($3 > firstMax) firstMax = $3; firstN++ }
    n >= count - 100 { last += $3; if ($3 > lastMax) lastMax = $3; lastN++ }
    { fds[$4]++ }
    $4 != "0" && !shown++ { print "  left open: " $0 }
    END {
      printf "%s: %d runs in %d lanes, %d s; failures: %d\n", kind, count, lanes, wall, failures
      if (firstN && lastN)
        printf "  peak RSS of the updater, first 100 runs: mean %.0f KiB, max %d KiB; last 100: mean %.0f KiB, max %d KiB\n",
          first / firstN, firstMax, last / lastN, lastMax
      for (f in fds) printf "  descriptors left open at exit, not inherited: %s in %d runs\n", f, fds[f]
    }'
}

wall=$(in_lanes upload_lane)
report upload "$uploads" "$wall"
mkdir -p "$work/www"
sandbox_serve
wall=$(in_lanes run_lane)
report run "$runs" "$wall"
for f in "$work"/out-*; do
  if grep -q '^error: ' "$f"; then
    echo "first failure, $(basename "$f"):"
    cat "$f"
    break
  fi
done
