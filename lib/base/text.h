#pragma once

#include <string>
#include <string_view>

namespace kyp {

// text with its first word in lower case where that word is an ordinary
// capitalised word, as a sentence begins: a capital followed by lower-case
// letters ("Could not resolve" reads "could not resolve"), or a capital alone
// before a blank ("A timeout"). Names and acronyms keep their case: "OpenSSL",
// "SSL_connect", "URL", "TLS", "X509", "I/O". A word runs over letters, digits
// and underscores.
std::string lowerOrdinaryFirstWord(std::string text);

// Trims, each for one rule of what counts as white space. Each gives a view
// into its argument.

// text without the ASCII white space at either end: space, tab, line feed,
// vertical tab, form feed and carriage return.
std::string_view trimAsciiSpace(std::string_view text);

// text without the blanks (space, tab) at either end, and without line feeds
// and carriage returns too at its end, as a header line of a reply comes.
std::string_view trimBlanksAndLineEnds(std::string_view text);

// text without the white space at either end, where white space is what
// Unicode counts as such and the bytes are read as UTF-8. Bytes that are no
// valid UTF-8 are no space.
std::string_view trimUnicodeSpace(std::string_view text);

}  // namespace kyp
