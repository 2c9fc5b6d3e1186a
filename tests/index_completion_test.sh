#!/bin/bash
# Drives the bash completion of kyp-index as bash does on a Tab (see
# completion_test.sh for the updater's).
# Usage: index_completion_test.sh <completion file> <kyp-index executable>
set -u
completion=$1
program=$2

. /usr/share/bash-completion/bash_completion || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-index-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/www" "$work/files/dist"
touch "$work/files/"{releases.json,old.json,notes.txt}
. "$completion" || exit 1

# Splits a command line at blanks, with "=" a word of its own, and completes
# its last word.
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
  _kyp_index kyp-index "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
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

# name | command line | completions
cases=(
  "commands|kyp-index |-help check make "
  "a command by its start|kyp-index ch|check "
  "make takes a folder|kyp-index make |dist www "
  "and nothing after it|kyp-index make dist |"
  "check's options|kyp-index check -|-json -root -strict -url "
  "indexes|kyp-index check |dist old.json releases.json www "
  "a folder for -root|kyp-index check -root |dist www "
  "after an equals sign|kyp-index check --root=w|www "
  "nothing for an address|kyp-index check -url |"
  "indexes after the end of options|kyp-index check -- |dist old.json releases.json www "
)
for c in "${cases[@]}"; do
  IFS='|' read -r name line want <<<"$c"
  got=$(cd "$work/files" && complete_line "$line")
  check "$name" "$got" "$want"
done

# The options offered are those of the usage listing.
listed=$("$program" -h | sed -n 's/^  \(-[a-z]*\).*/\1/p' | sort | tr '\n' ' ')
check "options of the usage listing" "$(cd "$work/files" && complete_line "kyp-index check -")" "$listed"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
