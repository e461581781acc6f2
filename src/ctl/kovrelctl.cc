// kovrelctl: the manager's block for scripts and monitoring.
#include <cstdlib>
#include <memory>
#include <string>

#include "ctl/cli.h"
#include "ctl/commands.h"
#include "ctl/instances.h"
#include "host/mapping.h"
#include "host/reply_waiter.h"
#include "io/code_page.h"
#include "io/std_streams.h"
#include "io/terminal.h"

int main(int argc, char** argv) {
  using namespace kovrel;
  PrepareStandardStreams();
  std::unique_ptr<ByteSource> input = StandardInput();
  std::unique_ptr<ByteSink> output = Utf8StandardOutput();
  try {
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.Run) {
      output->Write(parsed.Out.data(), parsed.Out.size());
      if (!parsed.Err.empty()) {
        // CLI11 ends its message with a line end of its own.
        std::string err = parsed.Err;
        while (!err.empty() && err.back() == '\n') err.pop_back();
        WriteErrorLine(err);
      }
      return parsed.ExitCodeValue;
    }
    std::unique_ptr<ReplyWaiter> waiter = SystemReplyWaiter();
    CtlSystem system;
    system.Arguments = argv;
    system.Input = input.get();
    system.Output = output.get();
    system.Error = WriteErrorLine;
    system.Mapping = &SystemMappingApi();
    system.Waiter = waiter.get();
    system.Instances = FindInstances;
    system.Mappers.Known = MappersKnown();
    system.Mappers.Identify = IdentifyObject;
    system.Mappers.Scan = FindMappers;
    system.OpenTerminal = OpenTerminal;
    const char* no_color = std::getenv("NO_COLOR");
    system.Colours =
        TerminalHasColours() && (no_color == nullptr || *no_color == '\0');
    system.DumbTerminal = TerminalIsDumb();
    system.ShowsUtf8 = TerminalShowsUtf8;
    const int code = RunCtl(parsed.Options, system);
    // Everything is written out at each line end and the block is let go:
    // nothing is left to clean up.
    if (code == ExitInterrupted) EndAsInterrupted();
    return code;
  } catch (const StreamError& error) {
    // A reader that has all it wants (`| head`) is no failure to report.
    if (error.reader_gone()) EndAsReaderGone();
    WriteErrorLine("kovrelctl: " + error.kind() + ": " + error.what());
    return ExitSystemError;
  }
}
