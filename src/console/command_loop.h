// The console's whole run: start-up texts, attach, report, the prompt loop,
// and the release at the end.
#ifndef KOVREL_CONSOLE_COMMAND_LOOP_H_
#define KOVREL_CONSOLE_COMMAND_LOOP_H_

#include <functional>
#include <string>

#include "host/mapping.h"
#include "host/reply_waiter.h"
#include "io/byte_stream.h"

namespace kovrel {

/// Everything the loop takes from the system, so that tests can run it
/// against fakes.
struct ConsoleSession {
  ByteSource* Input = nullptr;
  ByteSink* Output = nullptr;
  bool OutputIsConsole = false;
  MappingApi* Mapping = nullptr;
  ReplyWaiter* Waiter = nullptr;
  std::string ProgramName;
  std::string InstanceArgument;
  char DecimalSeparator = '.';
  /// Writes one line to standard error, beside the fixed output; may be
  /// empty. Its failure is no concern of the run.
  std::function<void(const std::string&)> WriteNotice;
  /// Hears of a reply wait that lasts (a terminal's note); may be empty.
  std::function<void(const std::string&)> AnnounceWait;
};

/// Runs the console and returns the exit code: 0 after QUIT or the end of
/// input, 1 after a console stream failure, for which `diagnostic` receives
/// the one line meant for standard error.
int RunCommandLoop(const ConsoleSession& session, std::string* diagnostic);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_COMMAND_LOOP_H_
