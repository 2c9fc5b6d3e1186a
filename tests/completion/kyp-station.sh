# The cases of kyp-station's completion, for harness.sh.
command=kyp-station
complete_function=_kyp_station

make_tree() {
  mkdir -p "$work/files/bundles" "$work/files/logs" "$work/empty"
  touch "$work/files/"{db.kydb,notes.txt,trusted.pub}
}

options="-again -dev -dir -jobs -json -junit -key -labels -log -metrics -offline -once -record -report -restart-wait -state -url -version -wait "

cases=(
  "options|empty|kyp-station -|$options"
  "one option by its start|empty|kyp-station -j|-jobs -json -junit "
  "files for the record|files|kyp-station -record |bundles db.kydb logs notes.txt trusted.pub "
  "files for a report after an equals sign|files|kyp-station --report=n|notes.txt "
  "options after a switch, which takes no value|empty|kyp-station -json -|$options"
  "options after an option with its value|empty|kyp-station -jobs 2 -|$options"
  "directories for a directory|files|kyp-station -dir |bundles logs "
  "directories after an equals sign|files|kyp-station --log=l|logs "
  "public key files for -key|files|kyp-station -key |bundles logs trusted.pub "
  "directories for the state|files|kyp-station -state=|bundles logs "
  "nothing for a count|files|kyp-station -jobs |"
  "nothing for the restart wait|files|kyp-station -restart-wait |"
  "nor after its equals sign|files|kyp-station --restart-wait=|"
  "options after the restart wait and its value|empty|kyp-station -restart-wait 5 -|$options"
  "options by their start|empty|kyp-station -o|-offline -once "
  "options by a longer start|empty|kyp-station -re|-record -report -restart-wait "
  "nothing after a positional argument|files|kyp-station x -|"
  "nothing after the end of options|files|kyp-station -- -|"
)

# The usage listing goes to standard error: "  -dir string", "  -restart-wait int", "  -json".
listed_options() {
  "$1" -h 2>&1 | sed -n 's/^  \(-[a-z-]*\)\( string\| int\)\?$/\1/p'
}
usage_dir=empty
usage_line="kyp-station -"
