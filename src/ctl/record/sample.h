// One look at one instance as the recorder keeps it: when, in which state the
// instance was (the state every view decides alike), and every statistics
// field of the block when it could be read.
#ifndef KOVREL_CTL_RECORD_SAMPLE_H_
#define KOVREL_CTL_RECORD_SAMPLE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "ctl/instance_state.h"
#include "ctl/snapshot.h"

namespace kovrel {

/// The state's word in the database, the exports and the events: the views'
/// word, except "denied" for access denied, which recordings have always
/// said and readers of older ones still expect.
const char* RecordedWord(InstanceState state);
/// The state a word names; nothing for a word this program does not know.
std::optional<InstanceState> StateOfRecordedWord(const std::string& word);

struct Sample {
  std::int64_t Time = 0;  // wall clock: seconds since 1970, UTC
  InstanceState State = InstanceState::NeverSeen;
  bool Consistent = true;  // two reads in a row agreed
  Snapshot Fields;         // when IsUp(State)

  std::uint32_t Unsigned(std::size_t offset) const {
    return static_cast<std::uint32_t>(Fields.Number(offset));
  }
};

/// The connection is up: the host reports a radio mode or counts online
/// time (the live view's rule; the host clears both when it ends).
bool LinkOnline(const Snapshot& fields);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_SAMPLE_H_
