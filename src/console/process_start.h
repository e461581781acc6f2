// What the process was started with: the file name of the running program
// and the first command-line argument.
#ifndef KOVREL_CONSOLE_PROCESS_START_H_
#define KOVREL_CONSOLE_PROCESS_START_H_

#include <string>

namespace kovrel {

struct ProcessStart {
  /// Last component of the running program's path, as the system reports it.
  std::string ProgramName;
  /// The first argument as given, untrimmed; empty when there is none.
  std::string InstanceArgument;
};

/// POSIX takes argv; Windows reads its own command line and ignores argv.
ProcessStart ReadProcessStart(int argc, char** argv);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_PROCESS_START_H_
