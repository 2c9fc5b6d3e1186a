#!/bin/bash
# Tries the installed kyp-update, kyp-station, kyp-index and kyp-sim as a user would, after the
# packages are installed: the usage listing, the man page, the completion as
# bash-completion loads it, and a bundle delivered to a simulated device.
# Usage: scripts/check-installed.sh   (needs man-db and bash-completion)
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-check.XXXXXX")
sim=""
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; rm -rf "$work"' EXIT

failed=0
check() {
  local name=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok: $name"
  else
    failed=1
    echo "FAILED: $name"
    sed 's/^/  /' "$work/out" | tail -n 20
  fi
}

usage() {
  local status=0
  kyp-update -h 2>"$work/usage" || status=$?
  cat "$work/usage"
  [ "$status" -eq 0 ] && grep -q '^Usage of kyp-update:' "$work/usage" &&
    grep -q '^  -port string' "$work/usage"
}

manPage() {
  man -P cat kyp-update >"$work/man" 2>&1 || return 1
  grep -q 'DIAGNOSTICS' "$work/man" && grep -q 'Serial port busy' "$work/man" &&
    man -P cat kyp-sim | grep -q 'pseudo-terminal'
}

completion() {
  bash -c '. /usr/share/bash-completion/bash_completion &&
    __load_completion kyp-update && complete -p kyp-update' | grep _kyp_update
}

delivery() {
  mkdir -p "$work/got"
  kyp-sim -save "$work/got" >"$work/sim.out" &
  sim=$!
  local i port=""
  for i in $(seq 50); do
    port=$(head -n 1 "$work/sim.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "kyp-sim gave no port"; return 1; }
  head -c 70000 /dev/urandom >"$work/kyp-db-check.kydb"
  kyp-update -port "$port" -file "$work/kyp-db-check.kydb" || return 1
  cmp "$work/kyp-db-check.kydb" "$work/got/bundle-1.bin"
}

# A bench of one simulated device whose by-path and by-id links kyp-sim keeps
# in a tree of its own: the station gives it both bundles.
station() {
  mkdir -p "$work/bench/dev" "$work/bench/bundles" "$work/bench/got"
  head -c 30000 /dev/urandom >"$work/bench/bundles/kyp-db-1.kydb"
  head -c 20000 /dev/urandom >"$work/bench/bundles/kyp-fw-1.bin"
  kyp-sim -tree "$work/bench/dev" -slot usb-0:1 -id KYP1 -save "$work/bench/got" >/dev/null &
  local bench=$!
  sleep 0.5
  kyp-station -dev "$work/bench/dev" -dir "$work/bench/bundles" -once || { kill "$bench"; return 1; }
  kill "$bench"
  man -P cat kyp-station | grep -q 'by-path' &&
    cmp "$work/bench/bundles/kyp-db-1.kydb" "$work/bench/got/bundle-1.bin" &&
    cmp "$work/bench/bundles/kyp-fw-1.bin" "$work/bench/got/bundle-2.bin"
}

indexTool() {
  mkdir -p "$work/www/releases/db"
  head -c 1000 /dev/urandom >"$work/www/releases/db/kyp-db-2020-01-01.kydb"
  kyp-index make "$work/www/releases" >"$work/www/releases/releases.json" || return 1
  kyp-index check -strict -root "$work/www" "$work/www/releases/releases.json" || return 1
  man -P cat kyp-index | grep -q 'release-order' &&
    bash -c '. /usr/share/bash-completion/bash_completion &&
      __load_completion kyp-index && complete -p kyp-index' | grep -q _kyp_index
}

check "kyp-update -h prints the usage" usage
check "man kyp-update and man kyp-sim render" manPage
check "bash-completion finds the completion" completion
check "kyp-update -port <kyp-sim port> -file <bundle> delivers the bundle" delivery
check "kyp-station updates a simulated bench of one device" station
check "kyp-index makes a clean index, with its man page and completion" indexTool
exit "$failed"
