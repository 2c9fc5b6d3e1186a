#pragma once

#include <string>
#include <vector>

namespace kyp::testing {

// argv run without CAP_SYS_ADMIN, which would let it past a terminal held for
// exclusive use: how an ordinary user's run behaves, also where the tests run
// as root.
std::vector<std::string> unprivileged(std::vector<std::string> argv);

// Whether an ordinary process can open the terminal at path for reading and
// writing right now (not while another holds it for exclusive use).
bool ordinaryProcessCanOpen(const std::string& path);

}  // namespace kyp::testing
