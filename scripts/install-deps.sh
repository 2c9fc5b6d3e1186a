#!/bin/sh
# Installs the Debian packages that building, testing, the demo, the fuzz
# build and the Debian packages need. Only what is missing is installed; sudo
# is used only when not root.
set -eu

# Build and unit tests; the end-to-end tests and the demo (nginx, openssl,
# python3, util-linux, curl); the fuzz build (clang, its runtime); the tests of
# the man pages and the completion (mandoc, bash-completion); `make deb`
# (dpkg-dev's dpkg-shlibdeps, file); `make check-style` (clang-format,
# clang-tidy); SHA-256 and signatures for kyp-station and kyp-index
# (libssl-dev); the station's table test (tmux); the signature tests' outside
# party (minisign); the metrics test's parser (python3-prometheus-client); the
# unit check (systemd, for systemd-analyze); the record's sync test (strace).
packages="build-essential cmake ninja-build pkg-config googletest libgtest-dev
libgmock-dev libcurl4-openssl-dev zlib1g-dev nginx-light openssl python3
util-linux clang-format clang-tidy curl clang-14 libclang-rt-14-dev mandoc bash-completion
dpkg-dev file ca-certificates tmux libssl-dev minisign python3-prometheus-client
systemd strace"

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "installing:$missing"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# The nginx package starts a system-wide server; keep it from doing so.
$sudo env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 \
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
