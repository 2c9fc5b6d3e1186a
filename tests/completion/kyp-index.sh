# The cases of kyp-index's completion, for harness.sh.
command=kyp-index
complete_function=_kyp_index

make_tree() {
  mkdir -p "$work/files/www" "$work/files/dist"
  touch "$work/files/"{releases.json,old.json,notes.txt}
}

cases=(
  "commands|files|kyp-index |-help -version check make "
  "a command by its start|files|kyp-index ch|check "
  "make takes a folder|files|kyp-index make |dist www "
  "and nothing after it|files|kyp-index make dist |"
  "check's options|files|kyp-index check -|-json -root -strict -url -version "
  "indexes|files|kyp-index check |dist old.json releases.json www "
  "a folder for -root|files|kyp-index check -root |dist www "
  "after an equals sign|files|kyp-index check --root=w|www "
  "nothing for an address|files|kyp-index check -url |"
  "indexes after the end of options|files|kyp-index check -- |dist old.json releases.json www "
)

# The usage listing goes to standard output, each option at the start of a line.
listed_options() {
  "$1" -h | sed -n 's/^  \(-[a-z]*\).*/\1/p'
}
usage_dir=files
usage_line="kyp-index check -"
