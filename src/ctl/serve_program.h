// The program that serves, and where kovrelctl looks for it: only beside
// its own file, never through PATH or the environment, so that nothing from
// outside picks the code that runs.
#ifndef KOVREL_CTL_SERVE_PROGRAM_H_
#define KOVREL_CTL_SERVE_PROGRAM_H_

#include <string>
#include <vector>

namespace kovrel {

constexpr const char* ServeProgramName = "kovrelctl-serve";

/// The places to try, in order, for kovrelctl at `own_path` (absolute, as
/// /proc/self/exe names it): its own folder (a build tree), then lib/kovrel
/// beside that folder (installed: /usr/bin -> /usr/lib/kovrel).
std::vector<std::string> ServeProgramPaths(const std::string& own_path);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_PROGRAM_H_
