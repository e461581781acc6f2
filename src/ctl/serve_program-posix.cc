#include "ctl/serve_program.h"

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include "ctl/exit_code.h"
#include "io/system_error.h"

namespace kovrel {

int BecomeServeProgram(const std::string& name, CtlSystem& system) {
  char own[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", own, sizeof own);
  if (length < 0 || static_cast<size_t>(length) >= sizeof own) {
    const int error = length < 0 ? errno : ENAMETOOLONG;
    Complain(system,
             "cannot start serve: /proc/self/exe: " + SystemErrorText(error));
    return ExitSystemError;
  }
  std::string tried;
  int error = 0;
  for (const std::string& path :
       ServeProgramPaths(std::string(own, static_cast<size_t>(length)), name)) {
    execv(path.c_str(), system.Arguments);
    tried = path;
    error = errno;
    // A program that is there but cannot run is reported, not passed by.
    if (error != ENOENT && error != ENOTDIR) break;
  }
  Complain(system, "cannot start serve: " + tried + ": " +
                       SystemErrorText(static_cast<unsigned long>(error)));
  return ExitSystemError;
}

}  // namespace kovrel
