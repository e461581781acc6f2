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

TEST(InstancesTest, AMapsLineNamesItsObjectByDeviceAndInode) {
  const struct {
    const char* line;
    bool parsed;
    uint64_t major, minor, inode;
  } cases[] = {
      {"7f1c2a000000-7f1c2a001000 r--s 00000000 00:1a 123456   "
       "/dev/shm/Global\\BRAMLINK_IO7",
       true, 0, 0x1a, 123456},
      // The path says nothing: removed since, or with blanks in it.
      {"7f1c2a000000-7f1c2a001000 rw-s 00000000 fd:01 42 /dev/shm/a b "
       "(deleted)",
       true, 0xfd, 1, 42},
      {"7ffd1000-7ffd2000 rw-p 00000000 00:00 0      [stack]", false, 0, 0, 0},
      {"7ffd1000-7ffd2000 rw-p 00000000 00:00 0", false, 0, 0, 0},
      {"7ffd1000-7ffd2000 rw-p 00000000 0001 12 /x", false, 0, 0, 0},
      {"7ffd1000-7ffd2000 rw-p 00000000 00:01 1x /x", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ObjectId id;
    EXPECT_EQ(ParseMapsLine(c.line, &id), c.parsed) << c.line;
    if (!c.parsed) continue;
    EXPECT_EQ(id.Major, c.major) << c.line;
    EXPECT_EQ(id.Minor, c.minor) << c.line;
    EXPECT_EQ(id.Inode, c.inode) << c.line;
  }
}

TEST(InstancesTest, ProgramNamesKeepUtf8AndEscapeTheRest) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"bramlink-sim", "bramlink-sim"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"caf\xc3", "caf\\xc3"},  // cut by the kernel mid-character
      {"\xff\xfeok", "\\xff\\xfeok"},
      {"two\nlines", "two\nlines"},  // whole; the formats escape it
      {"\xe2\x82\xac\xe2\x82", "\xe2\x82\xac\\xe2\\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramNameText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kovrel
