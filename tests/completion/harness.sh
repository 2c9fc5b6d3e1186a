#!/bin/bash
# Drives a program's bash completion as bash does on a Tab: with
# bash-completion loaded, COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT set
# for a command line, the completion function called, COMPREPLY read.
# Usage: harness.sh <completion file> <executable> <case file>
# The case file, sourced, names the program (command) and its completion
# function (complete_function), lays out the folders under $work
# (make_tree), lists the cases and says how to read the options of the
# program's usage listing (listed_options, usage_dir, usage_line).
set -u
completion=$1
program=$2
case_file=$3

. /usr/share/bash-completion/bash_completion || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
. "$case_file" || exit 1
make_tree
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
  "$complete_function" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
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

# name | directory under $work | command line | completions
for c in "${cases[@]}"; do
  IFS='|' read -r name dir line want <<<"$c"
  got=$(cd "$work/$dir" && complete_line "$line")
  check "$name" "$got" "$want"
done

# The options offered are those of the program's usage listing.
listed=$(listed_options "$program" | sort | tr '\n' ' ')
check "options of the usage listing" "$(cd "$work/$usage_dir" && complete_line "$usage_line")" "$listed"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
