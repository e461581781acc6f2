// A recording played back into the block: the rows of `kovrelctl history
// --format csv`, each a moment and the fields' values then, applied at their
// times (relative to the first row) divided by the speed.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_REPLAY_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_REPLAY_H_

#include <cstddef>
#include <string>
#include <vector>

#include "block_fields.h"

namespace kovrel {
namespace sim {

/// One recorded look: when (seconds after the first) and the fields then.
/// Looks without fields (the host was absent, denied, ...) are left out:
/// the block keeps the values before them.
struct ReplayStep {
  double AtSeconds = 0;
  std::vector<BlockEdit> Edits;
};

/// The CSV text of a history export: its header names the columns (time,
/// state and each field's snake_case key; others are ignored). Texts are
/// UTF-8 and go back to Windows-1252 where they can. False with `err` set
/// for a text that is no such export.
bool ParseReplay(const std::string& csv, std::vector<ReplayStep>* steps,
                 std::string* err);

/// Plays steps in order against a clock in seconds.
class Replay {
 public:
  Replay(std::vector<ReplayStep> steps, double speed)
      : steps_(std::move(steps)), speed_(speed) {}
  /// The steps due at `elapsed` seconds since the start, each once.
  std::vector<const ReplayStep*> Due(double elapsed);
  bool Done() const { return next_ >= steps_.size(); }

 private:
  std::vector<ReplayStep> steps_;
  double speed_;
  std::size_t next_ = 0;
};

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_REPLAY_H_
