#!/bin/bash
# Installs the build into a temporary prefix, once under DESTDIR and once per
# component, and uses what landed there as a user would: the installed
# updater's usage listing, its man page, and its completion as bash-completion
# finds it.
# Usage: install_test.sh <build directory>
set -u
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n' "$name"
    sed 's/^/  /' "$work/out" | head -n 20
  fi
}

updater_files="bin/kyp-update share/man/man1/kyp-update.1.gz
share/bash-completion/completions/kyp-update share/doc/kyp-update/README.md
share/doc/kyp-update/copyright share/doc/kyp-update/changelog.gz"
station_files="bin/kyp-station share/man/man1/kyp-station.1.gz
share/bash-completion/completions/kyp-station share/doc/kyp-station/copyright
share/doc/kyp-station/changelog.gz lib/systemd/system/kyp-station.service
share/doc/kyp-station/examples/70-kyp-bench.rules"
index_files="bin/kyp-index share/man/man1/kyp-index.1.gz
share/bash-completion/completions/kyp-index share/doc/kyp-index/copyright
share/doc/kyp-index/changelog.gz"
sim_files="bin/kyp-sim share/man/man1/kyp-sim.1.gz share/doc/kyp-sim/copyright
share/doc/kyp-sim/changelog.gz"

# All of the given files are there under root, and nothing else is.
has_exactly() {
  local root=$1 f
  shift
  for f in "$@"; do [[ -f $root/$f ]] || { echo "missing: $f"; return 1; }; done
  diff <(cd "$root" && find . -type f | sed 's|^\./||' | sort) <(printf '%s\n' "$@" | sort)
}

p=$work/prefix
cmake --install "$build" --prefix "$p" >/dev/null || exit 1
# shellcheck disable=SC2086
check "everything, under the prefix" has_exactly "$p" $updater_files $station_files $index_files $sim_files

DESTDIR=$work/stage cmake --install "$build" --prefix /opt/kyp >/dev/null || exit 1
# shellcheck disable=SC2086
check "DESTDIR comes before the prefix" has_exactly "$work/stage/opt/kyp" $updater_files $station_files $index_files $sim_files

for component in kyp-update kyp-station kyp-index kyp-sim; do
  cmake --install "$build" --prefix "$work/$component" --component "$component" >/dev/null || exit 1
done
# shellcheck disable=SC2086
check "the updater alone" has_exactly "$work/kyp-update" $updater_files
# shellcheck disable=SC2086
check "the simulator alone" has_exactly "$work/kyp-sim" $sim_files
# shellcheck disable=SC2086
check "the station alone" has_exactly "$work/kyp-station" $station_files
check "the index tool alone" has_exactly "$work/kyp-index" $index_files

usage_lists_options() {
  "$p/bin/kyp-update" -h 2>&1 | grep -q -- '-port string'
}
check "the installed updater prints its usage" usage_lists_options

man_renders() {
  local page
  page=$(zcat "$p/share/man/man1/kyp-update.1.gz" | mandoc -T utf8 | sed "s/.\x08//g") || return 1
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES \
    DIAGNOSTICS TROUBLESHOOTING "SEE ALSO"; do
    grep -qx "$section" <<<"$page" || { echo "no section $section"; return 1; }
  done
}
check "the man page renders with its sections" man_renders

completion_found() {
  XDG_DATA_DIRS=$p/share bash -c '
    . /usr/share/bash-completion/bash_completion || exit 1
    __load_completion kyp-update && complete -p kyp-update' | grep -q '_kyp_update'
}
check "bash-completion finds the completion" completion_found

station_installed() {
  "$p/bin/kyp-station" -h 2>&1 | grep -q -- '-jobs int' || return 1
  zcat "$p/share/man/man1/kyp-station.1.gz" | mandoc -T utf8 | sed "s/.\x08//g" | grep -qx 'EVENTS' || return 1
  XDG_DATA_DIRS=$p/share bash -c '
    . /usr/share/bash-completion/bash_completion || exit 1
    __load_completion kyp-station && complete -p kyp-station' | grep -q '_kyp_station'
}
check "the installed station prints its usage, its page and completion are found" station_installed
index_man_lists_rules() {
  local page
  page=$(zcat "$p/share/man/man1/kyp-index.1.gz" | mandoc -T utf8 | sed "s/.\x08//g") || return 1
  for rule in read-error byte-order-mark unsafe-file release-order trailing-text; do
    grep -q "^ *$rule (" <<<"$page" || { echo "no rule $rule"; return 1; }
  done
  # A rule's weight under -key is named only where it differs.
  grep -q "^ *missing-digest (warning, error with -key)$" <<<"$page" ||
    { echo "missing-digest's weight under -key"; return 1; }
  grep -q "^ *release-order (warning)$" <<<"$page" || { echo "release-order's weight"; return 1; }
}
check "the index tool's man page lists its rules" index_man_lists_rules

index_completion_found() {
  XDG_DATA_DIRS=$p/share bash -c '
    . /usr/share/bash-completion/bash_completion || exit 1
    __load_completion kyp-index && complete -p kyp-index' | grep -q '_kyp_index'
}
check "bash-completion finds the index tool's completion" index_completion_found

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
