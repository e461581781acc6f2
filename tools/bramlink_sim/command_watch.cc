#include "command_watch.h"

namespace kovrel {
namespace sim {

bool CommandWatch::Poll(const std::string& command, bool reply_empty) {
  if (!reply_empty) reply_seen_ = true;
  const bool fresh = command != last_ || (reply_seen_ && reply_empty);
  if (!fresh) {
    pending_ = false;
    return false;
  }
  if (!pending_ || command != candidate_) {
    pending_ = true;
    candidate_ = command;
    return false;
  }
  pending_ = false;
  last_ = command;
  reply_seen_ = false;
  // An empty Command is no line the console could have posted.
  return !command.empty();
}

}  // namespace sim
}  // namespace kovrel
