#include "event_lines.h"

#include "io/code_page.h"
#include "io/control_escapes.h"
#include "sim_text.h"

namespace kovrel {
namespace sim {
namespace {

/// Block bytes as the characters they stand for, with controls escaped, so
/// that no command or reply can move the terminal's cursor.
std::string Readable(const std::string& bytes) {
  return EscapeControls(AnsiToUtf8(bytes));
}

}  // namespace

std::string EventLines::Ready() const {
  if (!readable_) return "ready\n";
  return "ready: " + Readable(name_) +
         "\ntype \"stop\" or press Ctrl+C to end; bramlink-sim --help lists "
         "the control lines\n";
}

std::string EventLines::Command(const std::string& bytes) const {
  if (!readable_) return "command " + EscapeBytes(bytes) + "\n";
  return "command: " + Readable(bytes) + "\n";
}

std::string EventLines::Replied(const std::string& reply) const {
  if (!readable_) return "replied\n";
  // One line per line of the reply, under the first; CR LF or LF ends one.
  std::string text = "reply: ";
  std::size_t start = 0;
  for (;;) {
    std::size_t end = reply.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = reply.size();
    std::size_t cut = end;
    if (!last && cut > start && reply[cut - 1] == '\r') --cut;
    text += Readable(reply.substr(start, cut - start)) + "\n";
    if (last || end + 1 == reply.size()) return text;
    text += "       ";
    start = end + 1;
  }
}

std::string EventLines::Answer(const std::string& error) const {
  if (error.empty()) return "ok\n";
  return (readable_ ? "error: " : "error ") + error + "\n";
}

std::string EventLines::Stopped(const volatile uint8_t* block,
                                std::size_t size) const {
  if (!readable_) {
    return block ? "block " + HexOf(block, size) + "\n"
                 : std::string("block gone\n");
  }
  return block ? "stopped; " + Readable(name_) + " removed\n"
               : std::string("stopped\n");
}

}  // namespace sim
}  // namespace kovrel
