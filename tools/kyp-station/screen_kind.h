#pragma once

namespace kyp {

// How the station draws on its standard output.
enum class screenKind {
  plain,        // lines, no escape sequence at all
  table,        // a table redrawn in place, without colours
  colourTable,  // the table, failed rows red and done rows green
};

// The drawing for an output that is a terminal or not, with the TERM and
// NO_COLOR of the environment (null where unset): plain lines off a terminal
// and where TERM is unset, empty or "dumb"; no colours where NO_COLOR is set
// and not empty, or where TERM names a terminal of the DEC families (vt…),
// which show none.
screenKind screenKindOf(bool terminal, const char* term, const char* noColor);

}  // namespace kyp
