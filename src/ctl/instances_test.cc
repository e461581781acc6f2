#include "ctl/instances.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(InstancesTest, TheNameTellsScopeAndSuffix) {
  const struct {
    const char* name;
    bool instance, global;
    const char* suffix;
  } cases[] = {
      {"Global\\BRAMLINK_IO7", true, true, "7"},
      {"Global\\BRAMLINK_IO", true, true, ""},
      {"BRAMLINK_IO a b", true, false, " a b"},
      {"BRAMLINK_IO", true, false, ""},
      {"global\\BRAMLINK_IO7", false, false, ""},  // the prefix is exact
      {"Global\\BRAMLINK_I", false, false, ""},
      {"XBRAMLINK_IO", false, false, ""},
  };
  for (const auto& c : cases) {
    bool global = false;
    std::string suffix;
    EXPECT_EQ(ParseInstanceName(c.name, &global, &suffix), c.instance)
        << c.name;
    if (!c.instance) continue;
    EXPECT_EQ(global, c.global) << c.name;
    EXPECT_EQ(suffix, c.suffix) << c.name;
  }
}

}  // namespace
}  // namespace kovrel
