#pragma once

#include <string>

#include "base/error.h"

namespace kyp::index {

// Makes a key pair and writes NAME.pub and NAME.key, the secret key readable
// by its owner alone (0600). Neither file may exist: a key is never
// overwritten, and nothing is left behind where one of the two can't be
// made. Gives the lines to show: the files, the key id and the public key
// line. Errors read "keygen: <what went wrong>".
result<std::string> makeKeyPair(const std::string& name);

}  // namespace kyp::index
