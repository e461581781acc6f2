// kovrel: a console for the Bramlink connection manager.
//
// main only gathers the system's pieces into a ConsoleSession. The run itself
// (RunCommandLoop) reaches the block through AttachInterface with the
// system's mapping operations, holds the returned Attachment for the whole
// prompt loop and reads and writes the block only through a BlockView over
// it; the Attachment lets go of the block when the loop ends, whether by
// QUIT, the end of input or a failed console stream.
#include <memory>
#include <string>

#include "console/command_loop.h"
#include "console/decimal_separator.h"
#include "console/process_start.h"
#include "host/mapping.h"
#include "host/reply_waiter.h"
#include "io/std_streams.h"

int main(int argc, char** argv) {
  using namespace kovrel;
  PrepareStandardStreams();
  const ProcessStart start = ReadProcessStart(argc, argv);
  std::unique_ptr<ByteSource> input = StandardInput();
  std::unique_ptr<ByteSink> output = StandardOutput();
  std::unique_ptr<ReplyWaiter> waiter = SystemReplyWaiter();

  ConsoleSession session;
  session.Input = input.get();
  session.Output = output.get();
  session.OutputIsConsole = StandardOutputIsConsole();
  session.Mapping = &SystemMappingApi();
  session.Waiter = waiter.get();
  session.ProgramName = start.ProgramName;
  session.InstanceArgument = start.InstanceArgument;
  session.DecimalSeparator = LocaleDecimalSeparator();
  session.WriteNotice = WriteDiagnostic;
  // On a terminal a long reply wait would look like a hang; pipes and files
  // keep their bytes, so only a terminal on standard error hears of it.
  if (StandardErrorIsConsole()) session.AnnounceWait = WriteDiagnostic;

  std::string diagnostic;
  const int exit_code = RunCommandLoop(session, &diagnostic);
  if (exit_code != 0) WriteDiagnostic(diagnostic);
  return exit_code;
}
