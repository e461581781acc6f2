#include "ctl/instance_state.h"

#include <gtest/gtest.h>

#include "ctl/exit_code.h"

namespace kovrel {
namespace {

AttachTry Try(MappingOutcome outcome) {
  AttachTry attempt;
  attempt.Outcome = outcome;
  return attempt;
}

TEST(InstanceStateTest, TriesDecideTheStateAndItsExitCode) {
  using O = MappingOutcome;
  const struct {
    std::vector<O> Outcomes;
    bool Seen;
    InstanceState State;
    int Code;
  } cases[] = {
      {{O::NoObject, O::NoObject}, false, InstanceState::NeverSeen, 3},
      {{O::NoObject, O::NoObject}, true, InstanceState::Gone, 3},
      {{O::AccessDenied, O::NoObject}, true, InstanceState::AccessDenied, 4},
      {{O::ForeignOwner, O::TooSmall}, false, InstanceState::Unusable, 5},
      {{O::TooSmall, O::AccessDenied}, false, InstanceState::Unusable, 5},
      {{O::NotSharedMemory}, false, InstanceState::Unusable, 5},
      {{O::TooSmall, O::SystemError}, false, InstanceState::Failed, 1},
  };
  for (const auto& c : cases) {
    std::vector<AttachTry> tries;
    for (O outcome : c.Outcomes) tries.push_back(Try(outcome));
    const InstanceState state = StateOfTries(tries, c.Seen);
    EXPECT_EQ(StateName(state), std::string(StateName(c.State)));
    EXPECT_EQ(StateExitCode(state), c.Code) << StateName(state);
    EXPECT_FALSE(IsUp(state));
  }
}

TEST(InstanceStateTest, AnAllZeroBlockIsNotStarted) {
  Snapshot snapshot;
  EXPECT_FALSE(BlockStarted(snapshot));
  EXPECT_EQ(StateExitCode(InstanceState::Starting), ExitNoInstance);
  snapshot.Numbers[0] = 1;
  EXPECT_TRUE(BlockStarted(snapshot));
}

}  // namespace
}  // namespace kovrel
