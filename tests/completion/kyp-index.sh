# The cases of kyp-index's completion, for harness.sh.
command=kyp-index
complete_function=_kyp_index

make_tree() {
  mkdir -p "$work/files/www" "$work/files/dist"
  touch "$work/files/"{releases.json,old.json,notes.txt,ours.pub,ours.key}
}

cases=(
  "commands|files|kyp-index |-help -version check keygen make sign "
  "a command by its start|files|kyp-index ch|check "
  "make takes a folder|files|kyp-index make |dist www "
  "and nothing after it|files|kyp-index make dist |"
  "check's options|files|kyp-index check -|-json -key -root -strict -url -version "
  "a public key for check -key|files|kyp-index check -key |dist ours.pub www "
  "sign's options|files|kyp-index sign -|-expires -key -version "
  "a secret key for sign -key|files|kyp-index sign -key |dist ours.key www "
  "nothing for sign's version|files|kyp-index sign -version |"
  "any file to sign|files|kyp-index sign -key ours.key |dist notes.txt old.json ours.key ours.pub releases.json www "
  "indexes|files|kyp-index check |dist old.json releases.json www "
  "a folder for -root|files|kyp-index check -root |dist www "
  "after an equals sign|files|kyp-index check --root=w|www "
  "nothing for an address|files|kyp-index check -url |"
  "indexes after the end of options|files|kyp-index check -- |dist old.json releases.json www "
)

# The usage listing goes to standard output, each option at the start of a
# line; check's options come first, before the lines of keygen and sign.
listed_options() {
  "$1" -h | sed -n '/^keygen /q; s/^  \(-[a-z]*\).*/\1/p'
}
usage_dir=files
usage_line="kyp-index check -"
