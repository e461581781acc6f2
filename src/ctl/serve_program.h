// serve's programs on Linux, and where they are looked for. kovrelctl becomes
// kovrelctl-serve for serve, and that one becomes kovrelctl-serve-tls when
// its web configuration asks for TLS or users: each library (the HTTP stack;
// OpenSSL and crypt) is loaded only by a process that uses it. A program is
// looked for only beside the running one's file, never through PATH or the
// environment, so that nothing from outside picks the code that runs.
#ifndef KOVREL_CTL_SERVE_PROGRAM_H_
#define KOVREL_CTL_SERVE_PROGRAM_H_

#include <string>
#include <vector>

#include "ctl/system.h"

namespace kovrel {

constexpr const char* ServeProgramName = "kovrelctl-serve";
constexpr const char* ServeTlsProgramName = "kovrelctl-serve-tls";

/// The places to try, in order, for the program `name` from a program at
/// `own_path` (absolute, as /proc/self/exe names it): its own folder (a build
/// tree, or lib/kovrel itself), then lib/kovrel beside that folder
/// (installed: /usr/bin -> /usr/lib/kovrel).
std::vector<std::string> ServeProgramPaths(const std::string& own_path,
                                           const std::string& name);

/// This process becomes the program `name` (same process, same
/// `system.Arguments`, which it parses as kovrelctl did). Returns only when
/// none could be started: 1, after "cannot start serve: PATH: REASON".
int BecomeServeProgram(const std::string& name, CtlSystem& system);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_PROGRAM_H_
