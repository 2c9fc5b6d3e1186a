# The cases of kyp-update's completion, for harness.sh.
command=kyp-update
complete_function=_kyp_update

# A /dev of serial families, look-alikes and things that are no ports.
make_tree() {
  mkdir -p "$work/dev/ttyUSB5" "$work/files/sub" "$work/empty"
  touch "$work/dev/"{ttyACM0,ttyUSB1,ttyUSB10,ttyS0,ttyAMA2,rfcomm0,ttyUSB,tty1,console,xttyUSB3}
  touch "$work/files/"{db.kydb,fw.bin,notes.txt,FW.BIN}
  _kyp_update_dev=$work/dev
}

d=$work/dev
options="-file -port -url "
ports="$d/rfcomm0 $d/ttyACM0 $d/ttyAMA2 $d/ttyS0 $d/ttyUSB1 $d/ttyUSB10 "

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

# The usage listing goes to standard error: "  -port string".
listed_options() {
  "$1" -h 2>&1 | sed -n 's/^  \(-[a-z]*\) string$/\1/p'
}
usage_dir=empty
usage_line="kyp-update -"
