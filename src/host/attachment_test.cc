#include "host/attachment.h"

#include <gtest/gtest.h>

#include "test.h"

namespace kovrel {
namespace {

const std::vector<uint32_t> kAllRights = {FileMapAllAccess, FileMapWrite,
                                          FileMapRead};

std::string Open(const std::string& name, uint32_t access) {
  return "open " + name + " " + std::to_string(access);
}

TEST(AttachInterfaceTest, SuffixIsTrimmedOfBlankBytesOnly) {
  const struct {
    std::string suffix;
    std::string name;
  } kCases[] = {
      {"", "Global\\BRAMLINK_IO"},
      {" \t\r\n", "Global\\BRAMLINK_IO"},
      {" 7\t", "Global\\BRAMLINK_IO7"},
      {"a b", "Global\\BRAMLINK_IOa b"},
      {std::string("\x01x\x7f\x20", 4), "Global\\BRAMLINK_IOx\x7f"},
      {"Ab", "Global\\BRAMLINK_IOAb"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.suffix);
    FakeMapping api;
    api.Add(c.name, kAllRights);
    Attachment attachment;
    EXPECT_EQ(AccessMode::All, AttachInterface(api, c.suffix, &attachment));
    EXPECT_EQ(Open(c.name, FileMapAllAccess), api.log.at(0));
  }
}

TEST(AttachInterfaceTest, TriesSixTimesInOrderWhenNothingExists) {
  FakeMapping api;
  Attachment attachment;
  EXPECT_EQ(AccessMode::None, AttachInterface(api, "", &attachment));
  const std::vector<std::string> expected = {
      Open("Global\\BRAMLINK_IO", FileMapAllAccess),
      Open("Global\\BRAMLINK_IO", FileMapWrite),
      Open("Global\\BRAMLINK_IO", FileMapRead),
      Open("BRAMLINK_IO", FileMapAllAccess),
      Open("BRAMLINK_IO", FileMapWrite),
      Open("BRAMLINK_IO", FileMapRead),
  };
  EXPECT_EQ(expected, api.log);
  EXPECT_EQ(nullptr, attachment.Handle);
  EXPECT_EQ(nullptr, attachment.View);
  EXPECT_EQ(AccessMode::None, attachment.Mode);
}

TEST(AttachInterfaceTest, StrongestGrantedRightWinsAndGlobalBeatsLocal) {
  const struct {
    const char* what;
    std::vector<uint32_t> global, local;
    AccessMode mode;
    std::size_t tries;
  } kCases[] = {
      {"local only", {}, kAllRights, AccessMode::All, 4},
      {"global read, local all", {FileMapRead}, kAllRights, AccessMode::Read, 3},
      {"global write", {FileMapWrite, FileMapRead}, {}, AccessMode::Write, 2},
      {"local read", {}, {FileMapRead}, AccessMode::Read, 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeMapping api;
    if (!c.global.empty()) api.Add("Global\\BRAMLINK_IO9", c.global);
    if (!c.local.empty()) api.Add("BRAMLINK_IO9", c.local);
    Attachment attachment;
    EXPECT_EQ(c.mode, AttachInterface(api, "9", &attachment));
    EXPECT_EQ(c.mode, attachment.Mode);
    std::size_t opens = 0;
    for (const std::string& call : api.log) opens += call.rfind("open", 0) == 0;
    EXPECT_EQ(c.tries, opens);
    EXPECT_NE(nullptr, attachment.View);
    EXPECT_EQ(1, api.open_handles);
  }
}

TEST(AttachInterfaceTest, HandleIsClosedWhenTheViewCannotBeMapped) {
  FakeMapping api;
  api.Add("Global\\BRAMLINK_IO", kAllRights).mappable = false;
  api.Add("BRAMLINK_IO", kAllRights).mappable = false;
  Attachment attachment;
  EXPECT_EQ(AccessMode::None, AttachInterface(api, "", &attachment));
  ASSERT_EQ(18u, api.log.size());
  for (std::size_t i = 0; i < api.log.size(); i += 3) {
    EXPECT_EQ("map", api.log[i + 1]);
    EXPECT_EQ("close", api.log[i + 2]);
  }
  EXPECT_EQ(0, api.open_handles);
  EXPECT_EQ(nullptr, attachment.Handle);
}

TEST(AttachInterfaceTest, UnmappableGlobalFallsBackToLocal) {
  FakeMapping api;
  api.Add("Global\\BRAMLINK_IO", kAllRights).mappable = false;
  api.Add("BRAMLINK_IO", {FileMapWrite});
  Attachment attachment;
  EXPECT_EQ(AccessMode::Write, AttachInterface(api, "", &attachment));
  EXPECT_EQ(1, api.open_handles);
}

TEST(DetachInterfaceTest, UnmapsThenClosesAndKeepsTheMode) {
  FakeMapping api;
  api.Add("Global\\BRAMLINK_IO", kAllRights);
  Attachment attachment;
  AttachInterface(api, "", &attachment);
  api.log.clear();
  DetachInterface(api, &attachment);
  EXPECT_EQ((std::vector<std::string>{"unmap", "close"}), api.log);
  EXPECT_EQ(0, api.open_handles);
  EXPECT_EQ(0, api.mapped_views);
  EXPECT_EQ(nullptr, attachment.View);
  EXPECT_EQ(AccessMode::All, attachment.Mode);
}

TEST(AccessModeNameTest, NamesEveryModeAndNoneForStrayValues) {
  EXPECT_STREQ("NONE", AccessModeName(AccessMode::None));
  EXPECT_STREQ("READ", AccessModeName(AccessMode::Read));
  EXPECT_STREQ("WRITE", AccessModeName(AccessMode::Write));
  EXPECT_STREQ("ALL", AccessModeName(AccessMode::All));
  EXPECT_STREQ("NONE", AccessModeName(static_cast<AccessMode>(4)));
  EXPECT_STREQ("NONE", AccessModeName(static_cast<AccessMode>(-1)));
}

}  // namespace
}  // namespace kovrel
