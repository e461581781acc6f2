// Windows hands a program one command line; the C runtime's argv splits it
// by other rules than ours, so we read the line itself.
#include "console/process_start.h"

#include <vector>

#include "console/process_command_line.h"
#include "windows_api.h"

namespace kovrel {
namespace {

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

std::string RunningProgramPath() {
  // NOTE: GetModuleFileNameA() truncates silently when the buffer is too
  // small and then returns the buffer's size; grow until the path fits.
  for (DWORD size = MAX_PATH; size <= 65536; size *= 2) {
    std::vector<char> path(size);
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) break;
    if (length < size) return std::string(path.data(), length);
  }
  return std::string();
}

}  // namespace

ProcessStart ReadProcessStart(int /*argc*/, char** /*argv*/) {
  const std::vector<std::string> tokens =
      TokenizeCommandLine(GetCommandLineA(), IsAnsiLeadByte);
  ProcessStart start;
  std::string path = RunningProgramPath();
  // Without the module path the first token still names the program.
  if (path.empty() && !tokens.empty()) path = tokens[0];
  start.ProgramName = LastPathComponent(path, "\\:", IsAnsiLeadByte);
  if (tokens.size() > 1) start.InstanceArgument = tokens[1];
  return start;
}

}  // namespace kovrel
