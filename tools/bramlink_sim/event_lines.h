// What the stand-in host says on standard output. Through a pipe or a file
// it is the test protocol (README.md: one event per line, read by
// sim_host.py). On a terminal a person reads it: the name it publishes, each
// command and reply as characters, each answer, and that it stopped.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_EVENT_LINES_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_EVENT_LINES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovrel {
namespace sim {

/// Each method gives the text of one event: whole lines ending in LF.
class EventLines {
 public:
  /// `readable` for a terminal; `name` is the published object's name.
  EventLines(bool readable, std::string name)
      : readable_(readable), name_(std::move(name)) {}

  std::string Ready() const;
  /// A command noticed in Command: its bytes up to the NUL.
  std::string Command(const std::string& bytes) const;
  /// A reply written into Reply: its bytes up to the NUL.
  std::string Replied(const std::string& reply) const;
  /// The answer to a control line: "ok" when `error` is empty.
  std::string Answer(const std::string& error) const;
  /// The end: the block's `size` bytes, or null when it is gone.
  std::string Stopped(const volatile uint8_t* block, std::size_t size) const;

 private:
  bool readable_;
  std::string name_;
};

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_EVENT_LINES_H_
