#pragma once

#include <string>

#include "base/error.h"

namespace kyp::testing {

// Takes CAP_SYS_ADMIN, which lets a process past a terminal held for exclusive
// use, from this process for good: from its sets and from what any program it
// runs could get back. Meant for a child made for the purpose, so that it acts
// as an ordinary user's process also where the tests run as root.
error dropAdminCapability();

// 0 where an ordinary process can open the terminal at path for reading and
// writing right now (not while another holds it for exclusive use), else the
// errno of its open.
int openAsOrdinaryProcess(const std::string& path);

}  // namespace kyp::testing
