// The control lines the stand-in host reads on standard input, and the
// values they share with its command-line options.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_CONTROL_LINE_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_CONTROL_LINE_H_

#include <cstdint>
#include <string>

#include "block_fields.h"

namespace kovrel {
namespace sim {

/// The largest --size and `shrink` value.
constexpr uint64_t MaxMappingSize = 1u << 30;

/// A reply: escapes resolved, 1 to 600 bytes, the first not NUL.
bool ParseReplyText(const std::string& text, std::string* bytes,
                    std::string* err);
/// Milliseconds, up to 0xFFFFFFFF.
bool ParseDelay(const std::string& text, uint64_t* delay, std::string* err);
/// A mapping size, up to MaxMappingSize.
bool ParseSize(const std::string& text, uint64_t* size, std::string* err);

/// "  NAME VALUE" padded to a column, then the help, continued below it.
void AppendHelpLine(const char* name, const char* value, const char* help,
                    std::string* text);

struct ControlLine {
  enum Kind { Stop, Edit, Reply, NoReply, ReplyDelay, Shrink, Unlink };
  Kind What = Stop;
  BlockEdit Change;     // Edit
  std::string Text;     // Reply, escapes resolved
  uint64_t Number = 0;  // ReplyDelay, Shrink
};

/// One line of standard input, its line end already removed. An empty line
/// is not a control line: the caller skips it.
bool ParseControlLine(const std::string& line, ControlLine* control,
                      std::string* err);

/// One help line for each control word.
void AppendControlHelp(std::string* text);

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_CONTROL_LINE_H_
