#include "ctl/record/sample.h"

#include <cstddef>

#include "ctl/snapshot.h"

namespace kovrel {

const char* RecordedWord(InstanceState state) {
  return state == InstanceState::AccessDenied ? "denied" : StateName(state);
}

std::optional<InstanceState> StateOfRecordedWord(const std::string& word) {
  for (InstanceState state : AllInstanceStates) {
    if (word == RecordedWord(state)) return state;
  }
  return std::nullopt;
}

bool LinkOnline(const Snapshot& fields) { return IsConnected(fields); }

}  // namespace kovrel
