#!/bin/bash
# Shows that the README holds on a new machine. In a fresh Debian 12 root with
# nothing but make installed, a fresh clone of this repository runs the
# README's `make test` and `make demo`, then `make deb`, and lintian checks the
# packages. The build treats warnings as errors, as every build in CI does:
# Debian 12's compiler is the one the packages are built with. A second fresh root, without the build tools, installs the packages
# with apt, which has to find their dependencies itself, and
# scripts/check-installed.sh tries the installed commands.
#
# Usage: scripts/fresh-debian.sh        (as root, with network to the Debian mirror)
#
# What is cloned is the committed HEAD. The base root comes from debootstrap
# (minbase, bookworm) with the Debian mirror that this machine's apt sources
# name; it is made once and kept under ${XDG_CACHE_HOME:-~/.cache}/kyp-fresh,
# and every run works on fresh copies of it. Downloaded packages are kept
# there too, so that later runs fetch only what changed.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kyp-fresh
base=$cache/base
archives=$cache/apt-archives

say() { printf 'fresh-debian: %s\n' "$*"; }
die() { say "$*" >&2; exit 2; }

# The Debian mirror for bookworm in this machine's apt sources, in either of
# their two formats.
debianMirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { uri = ""; suite = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { split($i, w, " "); uri = w[2] }
          if ($i ~ /^Suites:/ && $i ~ /[ \t]bookworm([ \t]|$)/) suite = 1
        }
        if (uri != "" && suite) { print uri; exit } }' "$f"
  done
  if [[ -f /etc/apt/sources.list ]]; then
    awk '$1 == "deb" && $0 ~ /[ \t]bookworm[ \t]/ { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' \
      /etc/apt/sources.list
  fi
  return 0
}

makeBase() {
  [[ -x $base/bin/bash ]] && return
  local mirror
  mirror=$(debianMirror)
  mirror=${mirror%%$'\n'*}
  [[ -n $mirror ]] || die "no Debian bookworm mirror in this machine's apt sources"
  if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
  fi
  say "making the base root from $mirror (once)"
  rm -rf "$base.new"
  debootstrap --variant=minbase bookworm "$base.new" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 5 "$cache/debootstrap.log"; die "debootstrap failed"; }
  mv "$base.new" "$base"
}

# Makes a fresh copy of the base root at $1.
newRoot() {
  cp -a "$base" "$1"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
}

# Runs the shell script text $2 as root in the root $1, with a clean
# environment. The root sees /dev, /sys and its own /proc in a private mount
# namespace and its own process namespace, so that nothing it starts outlives
# the script, and the kept packages as apt's download directory.
inRoot() {
  local root=$1
  printf 'set -e\n%s\n' "$2" >"$root/var/tmp/step.sh"
  unshare --mount --propagation private --pid --fork bash -c '
    root=$1 archives=$2
    # The root a mount point of its own, as / is on a real machine, so that a
    # mount namespace inside it can make its mounts private.
    mount --bind "$root" "$root" &&
      mount -t proc proc "$root/proc" &&
      mount --rbind /dev "$root/dev" &&
      mount --rbind /sys "$root/sys" &&
      mount --bind "$archives" "$root/var/cache/apt/archives" || exit 90
    exec chroot "$root" /usr/bin/env -i \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
      bash /var/tmp/step.sh' _ "$root" "$archives"
}

# Runs step $2 (a script text) in root $1 and reports its time.
timed() {
  local started=$SECONDS
  say "$3"
  inRoot "$1" "$2" || { say "FAILED: $3 (after $((SECONDS - started)) s)"; return 1; }
  say "done: $3 ($((SECONDS - started)) s)"
}

[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap, chroot, mounts)"
mkdir -p "$cache" "$archives/partial"
exec 9>"$cache/lock"
flock 9
makeBase

work=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

build=$work/build
newRoot "$build"
git clone -q "$repo" "$build/project"

apt_update='apt-get update -qq'
timed "$build" "$apt_update
apt-get install -y -qq --no-install-recommends make >/dev/null" "only make installed"
# Every test, the slow ones (minutes by design) too: CI runs the gcc build's suite
# only here, three at a time, since most of them wait on a device's pauses.
timed "$build" "cd /project && make test CMAKE_FLAGS=-DKYP_WERROR=ON TEST_JOBS=3" "make test"
timed "$build" "cd /project && make demo" "make demo"
timed "$build" "cd /project && make deb" "make deb"
timed "$build" "apt-get install -y -qq --no-install-recommends lintian >/dev/null
cd /project/build/packages && lintian --fail-on error --info *.deb
ls -l *.deb" "lintian"

run=$work/run
newRoot "$run"
mkdir "$run/var/tmp/packages"
cp "$build"/project/build/packages/*.deb "$run/var/tmp/packages/"
cp "$repo/scripts/check-installed.sh" "$run/var/tmp/"
timed "$run" "$apt_update
cd /var/tmp/packages
apt-get install -y -qq --no-install-recommends ./kyp-update_*.deb ./kyp-station_*.deb ./kyp-index_*.deb ./kyp-sim_*.deb \
  man-db bash-completion >/dev/null
dpkg-query -W -f='\${Package} \${Version}: \${Depends}\n' kyp-update kyp-station kyp-index kyp-sim" \
  "the packages installed by apt in a root without the build tools"
timed "$run" "bash /var/tmp/check-installed.sh" "the installed commands"
say "all passed"
