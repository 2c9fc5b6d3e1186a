#pragma once

#include <string>

namespace kyp {

// text with its first word in lower case where that word is an ordinary
// capitalised word, as a sentence begins: a capital followed by lower-case
// letters ("Could not resolve" reads "could not resolve"), or a capital alone
// before a blank ("A timeout"). Names and acronyms keep their case: "OpenSSL",
// "SSL_connect", "URL", "TLS", "X509", "I/O". A word runs over letters, digits
// and underscores.
std::string lowerOrdinaryFirstWord(std::string text);

}  // namespace kyp
