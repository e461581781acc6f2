#include "ctl/record/sample.h"

#include <cstddef>

#include "ctl/top/top_model.h"

namespace kovrel {
namespace {

struct StateWord {
  RecordedState State;
  const char* Name;
};

constexpr StateWord StateWords[] = {
    {RecordedState::Up, "up"},
    {RecordedState::Stalled, "stalled"},
    {RecordedState::Replaced, "replaced"},
    {RecordedState::Absent, "absent"},
    {RecordedState::Denied, "denied"},
    {RecordedState::Unusable, "unusable"},
};

}  // namespace

const char* StateName(RecordedState state) {
  for (const StateWord& word : StateWords) {
    if (word.State == state) return word.Name;
  }
  return "absent";
}

std::optional<RecordedState> StateFromName(const std::string& name) {
  for (const StateWord& word : StateWords) {
    if (name == word.Name) return word.State;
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
