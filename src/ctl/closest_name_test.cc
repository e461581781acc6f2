#include "ctl/closest_name.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(ClosestNameTest, TakesASlipOfTheFingersAndNothingFurther) {
  const std::vector<std::string> subcommands = {"list",  "stat", "send",
                                                "check", "top",  "serve"};
  const std::vector<std::string> options = {"--format",   "--watch", "--count",
                                            "--instance", "-i",      "--get"};
  const struct {
    const char* typed;
    const std::vector<std::string>& known;
    const char* expected;
  } cases[] = {
      {"stats", subcommands, "stat"},   // one too many
      {"lst", subcommands, "list"},     // one too few
      {"sned", subcommands, "send"},    // neighbours swapped
      {"STAT", subcommands, "stat"},    // letter case is no slip
      {"chekc", subcommands, "check"},  //
      {"srve", subcommands, "serve"},
      {"--fromat", options, "--format"},
      {"--wacth", options, "--watch"},
      {"--instnace", options, "--instance"},
      {"7", subcommands, ""},  // a bare instance, not a word
      {"-x", options, ""},     // one letter is too short to guess from
      {"frobnicate", subcommands, ""},
      {"cell", subcommands, ""},  // three edits from "check": too far
      {"", subcommands, ""},
      {"--", options, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ClosestName(c.typed, c.known), c.expected);
  }
}

}  // namespace
}  // namespace kovrel
