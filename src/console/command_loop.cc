#include "console/command_loop.h"

#include "console/command_relay.h"
#include "console/console_output.h"
#include "console/statistics_report.h"
#include "host/attachment.h"
#include "host/block_view.h"
#include "host/display.h"
#include "host/interface_block.h"
#include "io/code_page.h"
#include "io/line_reader.h"

namespace kovrel {
namespace {

void WriteStartupTexts(ConsoleOutput& out, const std::string& program_name) {
  out.WriteLine("Kovrel 1.4.5c [Bramlink 4.5 release (09.10.2008)]");
  out.WriteLine(
      "A console for the Bramlink connection manager, by the Kovrel "
      "developers.");
  out.WriteLine("");
  out.WriteLine("(compatible with Bramlink " + FormatVersionWord(0x0401) +
                " to " + FormatVersionWord(0x0405) + ")");
  out.WriteLine("");
  out.WriteLine("Usage:");
  out.Write("> ");
  out.WriteGiven(program_name);
  out.WriteLine(" [INSTANCE]");
  out.WriteLine("");
}

void WriteAttachReport(ConsoleOutput& out, const Attachment& attachment) {
  const AccessMode mode = attachment.mode();
  out.WriteLine("");
  out.Write("Instance   : ");
  out.WriteGiven(attachment.suffix());
  out.WriteLine("");
  out.WriteLine(std::string("Access Mode: ") + AccessModeName(mode));
  out.WriteLine("");
  out.WriteLine("Commands available:");
  out.WriteLine("  QUIT - close application");
  if (mode != AccessMode::None) {
    out.WriteLine("  STAT - print connection statistics");
  }
  out.WriteLine("");
}

/// One line for a user who took the instance for an option (`kovrel --help`),
/// or nothing: the argument stays the instance, and the output stays as it is.
std::string ArgumentHint(const ConsoleSession& session,
                         const Attachment& attachment) {
  const std::string& suffix = attachment.suffix();
  if (attachment.mode() != AccessMode::None || suffix.empty() ||
      suffix[0] != '-') {
    return "";
  }
  return session.ProgramName + ": \"" + suffix +
         "\" was taken as the instance suffix, the only argument; the manual "
         "is \"man kovrel\" (Windows: README.md beside the program)";
}

/// Writes `notice` (if any) to standard error and forgets it.
void GiveNotice(const ConsoleSession& session, std::string* notice) {
  if (!notice->empty() && session.WriteNotice) session.WriteNotice(*notice);
  notice->clear();
}

/// The prompt loop; returns when QUIT is read or the input has ended.
void RunPrompts(const ConsoleSession& session, const Attachment& attachment,
                ConsoleOutput& out) {
  // A line of CommandSize bytes or more is no command word and is refused
  // by the relay for its length alone, so its first CommandSize bytes stand
  // for the whole of it.
  LineReader reader(session.Input, CommandSize);
  BlockView view = attachment.block();
  const std::string stat = LowerCaseAnsi("STAT");
  const std::string quit = LowerCaseAnsi("QUIT");
  InputLine line;
  for (;;) {
    out.WritePrompt("> ");
    // The end of input ends the console as QUIT would; a loop that went on
    // would print prompts for ever.
    if (!reader.ReadLine(&line)) return;
    out.WriteLine("");
    if (line.Blank) continue;
    const std::string lowered = LowerCaseAnsi(line.Head);
    if (lowered == stat) {
      StatisticsReport(view, attachment.mode(), out, session.DecimalSeparator);
    } else if (lowered != quit) {
      CommandRelay(line.Head, view, attachment.mode(), out, *session.Waiter,
                   line.Unencodable, session.AnnounceWait);
    }
    out.WriteLine("");
    if (lowered == quit) return;
  }
}

}  // namespace

int RunCommandLoop(const ConsoleSession& session, std::string* diagnostic) {
  ConsoleOutput out(session.Output, session.OutputIsConsole);
  // Standard error may share standard output's pipe or file, where a line
  // waits in the buffer: the hint then waits until the output is all out.
  // A console has been passed every line at once.
  std::string hint;
  try {
    WriteStartupTexts(out, session.ProgramName);
    {
      // Held to the end of the loop, however it ends: a stream failure
      // releases the block on its way out.
      const Attachment attachment =
          AttachInterface(*session.Mapping, session.InstanceArgument);
      WriteAttachReport(out, attachment);
      hint = ArgumentHint(session, attachment);
      if (session.OutputIsConsole) GiveNotice(session, &hint);
      RunPrompts(session, attachment, out);
    }
    out.Flush();
    GiveNotice(session, &hint);
    return 0;
  } catch (const std::exception& error) {
    try {
      // Passes on what a failed read left in the buffer; after a failed
      // write the output writes nothing more.
      out.Flush();
    } catch (const std::exception&) {
      // The output is gone; the diagnostic still goes to standard error.
    }
    GiveNotice(session, &hint);
    const StreamError* console_error = dynamic_cast<const StreamError*>(&error);
    *diagnostic =
        (console_error ? console_error->kind() : std::string("Error")) + ": " +
        error.what();
    return 1;
  }
}

}  // namespace kovrel
