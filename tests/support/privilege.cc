#include "support/privilege.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"

namespace kyp::testing {

error dropAdminCapability() {
  // Without it in the bounding set, no program run later gets it back, not
  // even as root; a process without CAP_SETPCAP had no way to it anyway.
  if (::prctl(PR_CAPBSET_DROP, CAP_SYS_ADMIN, 0, 0, 0) != 0 && ::geteuid() == 0) {
    return errorf("drop from the bounding set: %s", describeErrno(errno));
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, sets) != 0) return errorf("capget: %s", describeErrno(errno));
  const auto admin = ~(1u << CAP_SYS_ADMIN);
  sets[0].effective &= admin;
  sets[0].permitted &= admin;
  sets[0].inheritable &= admin;
  if (::syscall(SYS_capset, &header, sets) != 0) return errorf("capset: %s", describeErrno(errno));
  return {};
}

int openAsOrdinaryProcess(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (dropAdminCapability()) ::_exit(255);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ::_exit(fd < 0 ? errno : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace kyp::testing
