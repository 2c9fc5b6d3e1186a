#include "support/privilege.h"

#include "support/process.h"

namespace kyp::testing {

std::vector<std::string> unprivileged(std::vector<std::string> argv) {
  argv.insert(argv.begin(),
              {"/usr/bin/setpriv", "--inh-caps=-sys_admin", "--bounding-set=-sys_admin"});
  return argv;
}

bool ordinaryProcessCanOpen(const std::string& path) {
  return runProcess(unprivileged({"/bin/sh", "-c", "exec 3<>\"$0\"", path})).status == 0;
}

}  // namespace kyp::testing
