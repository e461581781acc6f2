// One look at one instance as the recorder keeps it: when, in which state the
// instance was, and every statistics field of the block when it could be read.
#ifndef KOVREL_CTL_RECORD_SAMPLE_H_
#define KOVREL_CTL_RECORD_SAMPLE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "ctl/snapshot.h"

namespace kovrel {

/// The instance as one look found it. Up, Stalled and Replaced carry the
/// block's fields; the others carry none.
enum class RecordedState {
  Up,        // read, its host counting
  Stalled,   // read, but ProcessCounter has stood still too long
  Replaced,  // read, from another object than the last look's
  Absent,    // nothing under the name
  Denied,    // an object is there that will not let us read it
  Unusable,  // an object too small for the block, or one gone while read
};

/// "up", "stalled", "replaced", "absent", "denied", "unusable": the words
/// of the database, the exports and the events.
const char* StateName(RecordedState state);
std::optional<RecordedState> StateFromName(const std::string& name);

inline bool HasFields(RecordedState state) {
  return state == RecordedState::Up || state == RecordedState::Stalled ||
         state == RecordedState::Replaced;
}

struct Sample {
  std::int64_t Time = 0;  // wall clock: seconds since 1970, UTC
  RecordedState State = RecordedState::Absent;
  bool Consistent = true;  // two reads in a row agreed
  Snapshot Fields;         // when HasFields(State)

  std::uint32_t Unsigned(std::size_t offset) const {
    return static_cast<std::uint32_t>(Fields.Number(offset));
  }
};

/// The connection is up: the host reports a radio mode or counts online
/// time (the live view's rule; the host clears both when it ends).
bool LinkOnline(const Snapshot& fields);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_SAMPLE_H_
