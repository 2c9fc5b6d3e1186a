#pragma once

#include <string>
#include <string_view>

namespace kyp {

// A text as a double-quoted literal (the %q verb): printable UTF-8 unchanged,
// " and \ escaped, C escapes for \a \b \f \n \r \t \v, other control bytes and
// every byte that is not UTF-8 as \xNN, and the characters beyond ASCII that
// don't print as themselves as \uNNNN (\UNNNNNNNN above U+FFFF). Those are:
// the C1 controls U+0080-U+009F; the spaces other than U+0020 (U+00A0,
// U+1680, U+2000-U+200A, U+202F, U+205F, U+3000); the line and paragraph
// separators U+2028 and U+2029; the format characters, which are invisible
// and some of which reorder the text around them (U+00AD, U+0600-U+0605,
// U+061C, U+06DD, U+070F, U+0890, U+0891, U+08E2, U+180E, U+200B-U+200F,
// U+202A-U+202E, U+2060-U+206F, U+FEFF, U+FFF9-U+FFFB, U+110BD, U+110CD,
// U+13430-U+1343F, U+1BCA0-U+1BCA3, U+1D173-U+1D17A, U+E0000-U+E007F);
// the noncharacters; and private use (U+E000-U+F8FF, planes 15 and 16).
std::string quote(std::string_view s);

// A text from outside (server, device, file system) made safe to print on a
// terminal, without quotes: escaped as quote escapes it, except for the
// double quote and the backslash, which stay as they are. So no control, no
// invisible character and no mark or override that reorders the text after it
// reaches the terminal as itself, and neither does a byte that is not UTF-8,
// which a terminal reading Latin-1 would take for a C1 control (0x80-0x9F) or
// for a letter.
std::string controlEscaped(std::string_view s);

}  // namespace kyp
