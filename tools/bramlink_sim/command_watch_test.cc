#include "command_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovrel {
namespace sim {
namespace {

constexpr bool kEmpty = true;  // Reply's first byte is NUL
constexpr bool kFilled = false;

struct Look {
  const char* command;
  bool reply_empty;
  bool taken;
};

void RunLooks(const char* start, const std::vector<Look>& looks) {
  CommandWatch watch(start);
  for (std::size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE("look " + std::to_string(i));
    EXPECT_EQ(looks[i].taken,
              watch.Poll(looks[i].command, looks[i].reply_empty));
  }
}

TEST(CommandWatchTest, Sequences) {
  const struct {
    const char* name;
    const char* start;
    std::vector<Look> looks;
  } kCases[] = {
      {"a new text counts on the second look, once",
       "",
       {{":a", kEmpty, false},
        {":a", kEmpty, true},
        {":a", kEmpty, false},
        {":a", kEmpty, false}}},
      {"a half-written text is not taken",
       ":status",
       {{":hetus", kEmpty, false},
        {":help", kEmpty, false},
        {":help", kEmpty, true}}},
      {"the same command again after the reply was cleared",
       "",
       {{":a", kEmpty, false},
        {":a", kEmpty, true},
        {":a", kFilled, false},
        {":a", kFilled, false},
        {":a", kEmpty, false},
        {":a", kEmpty, true},
        {":a", kEmpty, false}}},
      {"a cleared reply beside the old text, then another command",
       "",
       {{":a", kEmpty, false},
        {":a", kEmpty, true},
        {":a", kFilled, false},
        {":a", kEmpty, false},
        {":b", kEmpty, false},
        {":b", kEmpty, true},
        {":b", kEmpty, false}}},
      {"a reply seen only once still arms the repeat",
       "",
       {{":a", kEmpty, false},
        {":a", kEmpty, true},
        {":a", kFilled, false},
        {":a", kEmpty, false},
        {":a", kEmpty, true}}},
      {"without a reply the same text is no new command",
       "",
       {{"x", kEmpty, false},
        {"x", kEmpty, true},
        {"x", kEmpty, false},
        {"x", kEmpty, false}}},
      {"an empty reply never shows, so nothing repeats",
       "",
       {{":a", kEmpty, false},
        {":a", kEmpty, true},
        {":a", kEmpty, false},
        {":a", kEmpty, false},
        {":a", kEmpty, false}}},
      {"what Command holds at the start is no command",
       ":old",
       {{":old", kEmpty, false}, {":old", kEmpty, false}}},
      {"unless a reply beside it is cleared",
       ":old",
       {{":old", kFilled, false},
        {":old", kEmpty, false},
        {":old", kEmpty, true}}},
      {"a reply written between the looks cancels a repeat",
       "",
       {{":a", kEmpty, false},
        {":a", kEmpty, true},
        {":a", kFilled, false},
        {":a", kEmpty, false},
        {":a", kFilled, false},
        {":a", kFilled, false}}},
      {"an empty Command is never taken but resets the last text",
       ":a",
       {{"", kEmpty, false},
        {"", kEmpty, false},
        {"", kEmpty, false},
        {":a", kEmpty, false},
        {":a", kEmpty, true}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RunLooks(c.start, c.looks);
  }
}

}  // namespace
}  // namespace sim
}  // namespace kovrel
