#pragma once

#include <string>
#include <string_view>

namespace kyp {

// A text as a double-quoted literal (the %q verb): printable UTF-8 unchanged,
// " and \ escaped, C escapes for \a \b \f \n \r \t \v, other control bytes and
// invalid UTF-8 as \xNN, and non-printing characters beyond ASCII as \uNNNN.
std::string quote(std::string_view s);

// A text from outside (server, device) made safe to print on a terminal: each
// control character (0x00-0x1f, 0x7f, U+0080-U+009F) as quote writes it, and
// every other character unchanged, without quotes. Bytes that aren't UTF-8 are
// kept, except 0x80-0x9f, written \xNN: read as Latin-1 they are C1 controls.
std::string controlEscaped(std::string_view s);

}  // namespace kyp
