#include "console/process_start.h"

#include <limits.h>
#include <unistd.h>

#include "console/process_command_line.h"

namespace kovrel {
namespace {

std::string RunningProgramPath(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length > 0) return std::string(path, static_cast<std::size_t>(length));
  return argv0 != nullptr ? argv0 : "";
}

}  // namespace

ProcessStart ReadProcessStart(int argc, char** argv) {
  ProcessStart start;
  start.ProgramName = LastPathComponent(
      RunningProgramPath(argc > 0 ? argv[0] : nullptr), "/", NoLeadBytes);
  if (argc > 1) start.InstanceArgument = argv[1];
  return start;
}

}  // namespace kovrel
