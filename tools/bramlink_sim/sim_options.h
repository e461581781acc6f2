// The stand-in host's words: the options of its command line and the control
// lines of its standard input. Most control lines are options that go on
// acting while the sim runs, so one table holds both; both parsers and
// --help come from it.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_SIM_OPTIONS_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_SIM_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "block_fields.h"
#include "sim_platform.h"

namespace kovrel {
namespace sim {

/// How the sim answers commands whose first byte is ":".
struct ReplyRule {
  bool Never = false;       // --no-reply
  bool Explicit = false;    // a --reply or `reply` was given; beats the demo
  std::string Text = "OK";  // escapes resolved
  uint32_t DelayMs = 0;
};

/// One control line, or an option given on the command line that is one too.
struct ControlLine {
  enum Kind { Stop, Edit, Reply, NoReply, ReplyDelay, Shrink, Unlink };
  Kind What = Stop;
  BlockEdit Change;     // Edit
  std::string Text;     // Reply, escapes resolved
  uint64_t Number = 0;  // ReplyDelay, Shrink
};

/// What a reply, no-reply or reply-delay-ms line changes in `rule`; other
/// lines change nothing.
void ChangeReplies(const ControlLine& line, ReplyRule* rule);

struct SimOptions {
  /// The object: --name, --size, --permissions, --sddl, --file.
  MappingRequest Mapping;
  std::vector<BlockEdit> Edits;  // --set and --bytes, in order
  bool Fill = false;
  uint8_t FillByte = 0;
  bool Empty = false;
  bool Demo = false;
  bool Churn = false;      // --churn; excludes --demo
  uint64_t ChurnSeed = 1;  // --churn-seed
  std::string ReplayFile;  // --replay: a history CSV export to play back
  double ReplaySpeed = 1;  // --speed
  ReplyRule Reply;
};

enum class ParseOutcome { Run, Help, Version, Error };

/// Parses the arguments after the program name.
ParseOutcome ParseOptions(const std::vector<std::string>& args,
                          SimOptions* options, std::string* err);

/// One line of standard input, its line end already removed. An empty line
/// is not a control line: the caller skips it.
bool ParseControlLine(const std::string& line, ControlLine* control,
                      std::string* err);

std::string HelpText();

/// One line: the program and the project's version.
std::string VersionText();

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_SIM_OPTIONS_H_
