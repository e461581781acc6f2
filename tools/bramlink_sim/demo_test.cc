#include "demo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "block_fields.h"

namespace kovrel {
namespace sim {
namespace {

class DemoTest : public ::testing::Test {
 protected:
  DemoTest() {
    std::memset(&block_, 0, sizeof block_);
    ApplySettings(&block_, DemoSettings());
  }

  std::string Answer(const std::string& command) {
    const DemoAnswer answer = DemoCommand(&block_, command);
    EXPECT_TRUE(answer.Replies) << command;
    EXPECT_EQ(0u, answer.DelayMs) << command;
    return answer.Text;
  }

  void Tick() { DemoTick(&state_, &block_); }

  InterfaceBlock block_;
  DemoState state_;
};

TEST_F(DemoTest, OnlineStatisticsMoveEachSecond) {
  ASSERT_NE(0, block_.NetworkMode);
  const uint32_t volume = block_.TotalVolumeKB;
  const uint32_t minutes = block_.TotalOnlineMinutes;
  // What a user reads for each strength the demo wanders through.
  const std::map<int, std::pair<int, int>> kPercentAndDbm = {
      {14, {45, -85}}, {15, {48, -83}}, {16, {51, -81}}, {17, {54, -79}},
      {18, {58, -77}}, {19, {61, -75}}, {20, {64, -73}}, {21, {67, -71}},
      {22, {70, -69}}, {23, {74, -67}}, {24, {77, -65}},
  };
  std::set<uint32_t> down_rates;
  bool fractional_kb = false;
  uint64_t bytes = 0;
  for (uint32_t second = 1; second <= 120; ++second) {
    const uint32_t volume_before = block_.TotalVolumeKB;
    Tick();
    ASSERT_EQ(second, block_.OnlineSeconds);
    ASSERT_GT(block_.TotalVolumeKB, volume_before);
    ASSERT_GT(block_.DownSpeed, 0u);
    ASSERT_GT(block_.UpSpeed, 0u);
    bytes += block_.DownSpeed + block_.UpSpeed;
    down_rates.insert(block_.DownSpeed);
    fractional_kb |= block_.DownSpeed % 1024 != 0 || block_.UpSpeed % 1024 != 0;
    const auto signal = kPercentAndDbm.find(block_.SignalStrength);
    ASSERT_NE(kPercentAndDbm.end(), signal) << +block_.SignalStrength;
    ASSERT_EQ(signal->second.first, block_.SignalPercent);
    ASSERT_EQ(signal->second.second, block_.SignalDbm);
  }
  EXPECT_EQ(minutes + 2, block_.TotalOnlineMinutes);
  EXPECT_GT(down_rates.size(), 50u);
  EXPECT_TRUE(fractional_kb);
  // Every byte of the rates went into the volume, the kBytes' parts too.
  EXPECT_EQ(bytes / 1024, block_.TotalVolumeKB - volume);
}

TEST_F(DemoTest, DisconnectAndConnectChangeTheBlock) {
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ("Disconnected.", Answer(":disconnect"));
  EXPECT_EQ("Already offline.", Answer(":Disconnect "));
  Tick();
  Tick();
  EXPECT_EQ(0u, block_.OnlineSeconds);
  EXPECT_EQ(2u, block_.OfflineSeconds);
  EXPECT_EQ(0u, block_.DownSpeed);
  EXPECT_EQ(0, block_.NetworkMode);
  EXPECT_STREQ("Disconnected on request", block_.Message);
  EXPECT_EQ(0, Answer(":status").find("Offline for 0:00:02"));

  // Without the colon: the same change, no reply.
  const DemoAnswer silent = DemoCommand(&block_, "connect");
  EXPECT_FALSE(silent.Replies);
  EXPECT_EQ("", silent.Text);
  Tick();
  EXPECT_EQ(1u, block_.OnlineSeconds);
  EXPECT_EQ(2u, block_.OfflineSeconds);  // the last offline time stays
  EXPECT_EQ(2, block_.NetworkMode);
  EXPECT_STREQ("Connected to Demo Mobile", block_.Message);
  EXPECT_EQ(0, Answer(":status").find("Online on Demo Mobile for 0:00:01"));
  EXPECT_EQ("Already online.", Answer(":connect"));
}

TEST_F(DemoTest, GoesOnFromNumbersSetByHand) {
  // A `set` line writes the block, which is the demo's state.
  block_.OnlineSeconds = 59;
  block_.SignalStrength = 200;  // beyond the scale: pulled back into it
  Tick();
  EXPECT_EQ(60u, block_.OnlineSeconds);
  EXPECT_LE(block_.SignalStrength, 31);
  block_.NetworkMode = 0;
  EXPECT_EQ("Connected to Demo Mobile.", Answer(":connect"));
}

TEST_F(DemoTest, HelpAndUnknownCommands) {
  const std::string help = Answer(":help");
  EXPECT_NE(std::string::npos, help.find("\r\n:status"));
  for (std::size_t at = help.find('\n'); at != std::string::npos;
       at = help.find('\n', at + 1)) {
    EXPECT_EQ('\r', help[at - 1]) << "bare LF at " << at;
  }
  EXPECT_NE('\n', help.back());
  EXPECT_EQ("Unknown command: :reboot now", Answer(":reboot now"));
  EXPECT_EQ("Unknown command: :", Answer(":"));
  EXPECT_FALSE(DemoCommand(&block_, "anything").Replies);
  EXPECT_NE(0, block_.NetworkMode);
}

TEST_F(DemoTest, HelpFitsReplyAndNamesEveryCommand) {
  const std::string help = Answer(":help");
  EXPECT_LE(help.size(), ReplySize);
  for (const char* name :
       {":help", ":status", ":connect", ":disconnect", ":slow", ":never"}) {
    EXPECT_NE(std::string::npos, help.find(std::string("\r\n") + name + " "))
        << name;
  }
}

// The rule that :help states: only a line that starts with ":" gets a
// reply; the word follows the colon at once, in any letter case, with any
// blanks after it; connect and disconnect act without the colon, silently.
TEST_F(DemoTest, ReadsALineAsHelpSays) {
  const struct {
    const char* line;
    bool replies;
    const char* reply_start;
    bool online_after;  // the demo starts online
  } kCases[] = {
      {":Status \t", true, "Online on", true},
      {"  :status", false, "", true},
      {": status", true, "Unknown command: : status", true},
      {":status x", true, "Unknown command: :status x", true},
      {"DISCONNECT ", false, "", false},
      {"  disconnect", false, "", true},
      {":never", false, "", true},
      {":Never ", false, "", true},
      {"status", false, "", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    InterfaceBlock block = block_;
    const DemoAnswer answer = DemoCommand(&block, c.line);
    EXPECT_EQ(c.replies, answer.Replies);
    if (*c.reply_start == '\0') {
      EXPECT_EQ("", answer.Text);  // no reply, no text
    } else {
      EXPECT_EQ(0u, answer.Text.find(c.reply_start));
    }
    EXPECT_EQ(c.online_after, block.NetworkMode != 0);
  }
}

TEST_F(DemoTest, SlowAnswersAfterSeconds) {
  const DemoAnswer answer = DemoCommand(&block_, ":slow");
  EXPECT_TRUE(answer.Replies);
  EXPECT_FALSE(answer.Text.empty());
  // Long enough to see the wait and break it off with Ctrl+C.
  EXPECT_GE(answer.DelayMs, 2000u);
}

TEST_F(DemoTest, TextsAreWrittenOnlyWhenTheyChange) {
  StoreText(block_.Message, "set by hand");
  Tick();
  EXPECT_STREQ("set by hand", block_.Message);
}

TEST(DemoStartTest, AnEmptyBlockStartsOffline) {
  InterfaceBlock block;
  std::memset(&block, 0, sizeof block);
  DemoState state;
  DemoTick(&state, &block);
  EXPECT_EQ(1u, block.OfflineSeconds);
  EXPECT_EQ(0u, block.OnlineSeconds);
  EXPECT_EQ(0u, block.TotalVolumeKB);
  EXPECT_EQ(
      0, DemoCommand(&block, ":connect").Text.find("Connected to the network"));
}

}  // namespace
}  // namespace sim
}  // namespace kovrel
