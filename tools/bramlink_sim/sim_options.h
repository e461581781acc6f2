// The stand-in host's command line.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_SIM_OPTIONS_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_SIM_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "block_fields.h"
#include "control_line.h"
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
  ReplyRule Reply;
};

enum class ParseOutcome { Run, Help, Version, Error };

/// Parses the arguments after the program name.
ParseOutcome ParseOptions(const std::vector<std::string>& args,
                          SimOptions* options, std::string* err);

std::string HelpText();

/// One line: the program and the project's version.
std::string VersionText();

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_SIM_OPTIONS_H_
