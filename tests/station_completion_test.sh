#!/bin/bash
# Drives the bash completion of kyp-station as bash does on a Tab, as
# completion_test.sh does for kyp-update.
# Usage: station_completion_test.sh <completion file> <kyp-station executable>
set -u
completion=$1
station=$2

. /usr/share/bash-completion/bash_completion || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/bundles" "$work/files/logs" "$work/empty"
touch "$work/files/"{db.kydb,notes.txt}
. "$completion" || exit 1

# Splits a command line as bash does for completion: at blanks, with "=" a
# word of its own.
complete_line() {
  local line=$1
  local -a words=()
  local w
  for w in $line; do
    if [[ $w == *=* ]]; then
      words+=("${w%%=*}" "=")
      [[ -n ${w#*=} ]] && words+=("${w#*=}")
    else
      words+=("$w")
    fi
  done
  [[ $line == *" " ]] && words+=("")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _kyp_station kyp-station "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' '
}

passed=0
failed=0
check() {
  local name=$1 got=$2 want=$3
  if [[ $got == "$want" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  got:  %s\n  want: %s\n' "$name" "$got" "$want"
  fi
}

options="-again -dev -dir -jobs -json -log -once -url -wait "

# name | directory | command line | completions
cases=(
  "options|empty|kyp-station -|$options"
  "one option by its start|empty|kyp-station -j|-jobs -json "
  "options after a switch, which takes no value|empty|kyp-station -json -|$options"
  "options after an option with its value|empty|kyp-station -jobs 2 -|$options"
  "directories for a directory|files|kyp-station -dir |bundles logs "
  "directories after an equals sign|files|kyp-station --log=l|logs "
  "nothing for a count|files|kyp-station -jobs |"
  "nothing after a positional argument|files|kyp-station x -|"
  "nothing after the end of options|files|kyp-station -- -|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name dir line want <<<"$c"
  got=$(cd "$work/$dir" && complete_line "$line")
  check "$name" "$got" "$want"
done

# The options offered are those of the station's usage listing.
listed=$("$station" -h 2>&1 | sed -n 's/^  \(-[a-z]*\)\( string\| int\)\?$/\1/p' | sort | tr '\n' ' ')
check "options of the usage listing" "$(cd "$work/empty" && complete_line "kyp-station -")" "$listed"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
