#!/bin/bash
# Drives the bash completion of kyp-update as bash does on a Tab: with
# bash-completion loaded, COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT set
# for a command line, the completion function called, COMPREPLY read.
# Usage: completion_test.sh <completion file> <kyp-update executable>
set -u
completion=$1
updater=$2

. /usr/share/bash-completion/bash_completion || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/kyp-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A /dev of serial families, look-alikes and things that are no ports.
mkdir -p "$work/dev/ttyUSB5" "$work/files/sub" "$work/empty"
touch "$work/dev/"{ttyACM0,ttyUSB1,ttyUSB10,ttyS0,ttyAMA2,rfcomm0,ttyUSB,tty1,console,xttyUSB3}
touch "$work/files/"{db.kydb,fw.bin,notes.txt,FW.BIN}
_kyp_update_dev=$work/dev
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
  _kyp_update kyp-update "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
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

d=$work/dev
options="-file -port -url "
ports="$d/rfcomm0 $d/ttyACM0 $d/ttyAMA2 $d/ttyS0 $d/ttyUSB1 $d/ttyUSB10 "

# name | directory | command line | completions
cases=(
  "options|empty|kyp-update -|$options"
  "options on an empty word|empty|kyp-update |$options"
  "one option by its start|empty|kyp-update -p|-port "
  "options after a whole option|empty|kyp-update -url x -|$options"
  "options after an option with its value joined|empty|kyp-update -url=x -|$options"
  "ports|empty|kyp-update -port |$ports"
  "ports after a double dash|empty|kyp-update --port |$ports"
  "ports after an equals sign|empty|kyp-update -port=|$ports"
  "ports and paths by their start|empty|kyp-update -port $d/ttyU|$d/ttyUSB $d/ttyUSB1 $d/ttyUSB10 $d/ttyUSB5 "
  "ports and the paths of the directory|files|kyp-update -port |$ports""FW.BIN db.kydb fw.bin notes.txt sub "
  "bundles and directories|files|kyp-update -file |FW.BIN db.kydb fw.bin sub "
  "bundles after an equals sign|files|kyp-update --file=d|db.kydb "
  "nothing for an address|files|kyp-update -url |"
  "nothing after a positional argument|files|kyp-update x -|"
  "nothing after the end of options|files|kyp-update -- -|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name dir line want <<<"$c"
  got=$(cd "$work/$dir" && complete_line "$line")
  check "$name" "$got" "$want"
done

# The options offered are those of the updater's usage listing.
listed=$("$updater" -h 2>&1 | sed -n 's/^  \(-[a-z]*\) string$/\1/p' | sort | tr '\n' ' ')
check "options of the usage listing" "$(cd "$work/empty" && complete_line "kyp-update -")" "$listed"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
