// Deciding, poll by poll, when the console has posted a new command. The
// console clears Reply and then writes Command's bytes one by one, and there
// is no lock: a single look may catch a half-written command, or a cleared
// Reply beside the previous command's text. So a candidate counts only when
// the next poll, a short pause later, finds the same.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_COMMAND_WATCH_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_COMMAND_WATCH_H_

#include <string>

namespace kovrel {
namespace sim {

class CommandWatch {
 public:
  /// `command` is what Command holds when the block is published; it counts
  /// as seen, not as new.
  explicit CommandWatch(std::string command) : last_(std::move(command)) {}

  /// One look at the block: Command's text and whether Reply's first byte
  /// is NUL. True when a new command is to be taken now; it is then the
  /// last command seen.
  ///
  /// New means: the text differs from the last command seen, or it is the
  /// same text, Reply has held a reply since that command was taken, and
  /// Reply is empty again (the console cleared it to post the line anew).
  /// An empty Command becomes the last command seen but is never taken.
  bool Poll(const std::string& command, bool reply_empty);

  const std::string& last() const { return last_; }

 private:
  std::string last_;
  bool reply_seen_ = false;  // Reply held text since `last_` was taken
  bool pending_ = false;     // `candidate_` awaits a second look
  std::string candidate_;
};

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_COMMAND_WATCH_H_
