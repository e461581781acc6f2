#include "ctl/record/sample.h"

#include <cstddef>

#include "ctl/top/top_model.h"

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

bool LinkOnline(const Snapshot& fields) {
  TopReading reading;
  reading.NetworkMode = static_cast<std::uint8_t>(
      fields.Number(offsetof(InterfaceBlock, NetworkMode)));
  reading.OnlineSeconds = static_cast<std::uint32_t>(
      fields.Number(offsetof(InterfaceBlock, OnlineSeconds)));
  return IsOnline(reading);
}

}  // namespace kovrel
