/*
 * Maps each recorded state to its stored word and back through one table, so the two directions
 * cannot disagree, and leaves the link question to the snapshot's own rule.
 */
#include "ctl/record/sample.h"

#include <cstddef>

#include "ctl/snapshot.h"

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
  // Reached only by a state without a row in the table, which StateFromName would then read back
  // as Absent.
  return "absent";
}

std::optional<RecordedState> StateFromName(const std::string& name) {
  for (const StateWord& word : StateWords) {
    if (name == word.Name) return word.State;
  }
  return std::nullopt;
}

bool LinkOnline(const Snapshot& fields) { return IsConnected(fields); }

}  // namespace kovrel
