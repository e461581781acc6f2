#include "ctl/seconds_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace kovrel {
namespace {

using std::chrono::milliseconds;

TEST(SecondsTextTest, TakesSecondsInTenthsAndNothingElse) {
  const struct {
    const char* text;
    std::optional<milliseconds> duration;
  } cases[] = {
      {"1", milliseconds(1000)},
      {"0.1", milliseconds(100)},
      {"2.5", milliseconds(2500)},
      {"86400", milliseconds(86400000)},
      {"0", milliseconds(0)},
      {"100000000", milliseconds(100000000000)},
      {"", std::nullopt},
      {".5", std::nullopt},
      {"1.", std::nullopt},
      {"1.25", std::nullopt},
      {"1,5", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1e3", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"0x10", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSeconds(c.text), c.duration) << c.text;
  }
}

TEST(SecondsTextTest, ReadsBackAsWritten) {
  for (const char* text : {"0", "0.5", "1", "30", "86400.9"}) {
    EXPECT_EQ(SecondsText(*ParseSeconds(text)), text);
  }
}

}  // namespace
}  // namespace kovrel
