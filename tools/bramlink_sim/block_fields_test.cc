#include "block_fields.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kovrel {
namespace sim {
namespace {

constexpr uint8_t kUntouched = 0xAA;

class BlockFieldsTest : public ::testing::Test {
 protected:
  BlockFieldsTest() { std::memset(&block_, kUntouched, sizeof block_); }

  const uint8_t* bytes() const {
    return reinterpret_cast<const uint8_t*>(&block_);
  }

  /// Every byte outside [offset, offset + expected) still untouched, and
  /// the expected bytes inside.
  void ExpectOnly(std::size_t offset, const std::string& expected) const {
    for (std::size_t i = 0; i < InterfaceBlockSize; ++i) {
      const bool inside = i >= offset && i < offset + expected.size();
      const uint8_t want =
          inside ? static_cast<uint8_t>(expected[i - offset]) : kUntouched;
      ASSERT_EQ(want, bytes()[i]) << "at offset " << i;
    }
  }

  InterfaceBlock block_;
};

TEST_F(BlockFieldsTest, SettingWritesTheFieldAndNothingElse) {
  const std::string reply600(600, 'r');
  const struct {
    std::string setting;
    std::size_t offset;
    std::string bytes;
  } kCases[] = {
      {"StructLength=0xFFFFFFFF", 0, "\xff\xff\xff\xff"},
      {"StructVersion=1", 4, std::string("\x01\x00", 2)},
      {"ProgramVersion=0x0405", 6, "\x05\x04"},
      {"Command=:x", 20, std::string(":x\0", 3)},
      {"TotalVolumeKB=305419896", 124, "\x78\x56\x34\x12"},
      {"DownSpeed=1", 144, std::string("\x01\x00\x00\x00", 4)},
      {"NetworkMode=255", 148, "\xff"},
      {"SignalPercent=7", 150, "\x07"},
      {"SignalDbm=-75", 152, "\xb5\xff"},
      {"SignalDbm=0xFFB5", 152, "\xb5\xff"},
      {"SignalDbm=-32768", 152, std::string("\x00\x80", 2)},
      {"SignalDbm=32767", 152, "\xff\x7f"},
      {"NetworkName=Demo", 154, std::string("Demo\0", 5)},
      {"Plmn=", 186, std::string("\0", 1)},
      {"CellId=ABCDE", 198, "ABCDE"},  // fills the field: no NUL
      {"message=Hi\\r\\n", 203, std::string("Hi\r\n\0", 5)},
      {"ErrorMessage=\\x00x", 317, std::string("\0x\0", 3)},
      {"Reply=" + reply600, 384, reply600},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.setting);
    std::memset(&block_, kUntouched, sizeof block_);
    BlockEdit edit;
    std::string err;
    ASSERT_TRUE(ParseFieldSetting(c.setting, &edit, &err)) << err;
    ApplyEdit(&block_, edit);
    ExpectOnly(c.offset, c.bytes);
  }
}

TEST_F(BlockFieldsTest, BytesGoToTheOffset) {
  const struct {
    const char* setting;
    std::size_t offset;
    std::string bytes;
  } kCases[] = {
      {"186=41424344454647", 186, "ABCDEFG"},
      {"0x10=00ff", 16, std::string("\x00\xff", 2)},
      {"983=01", 983, "\x01"},
      {"0=0102", 0, "\x01\x02"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.setting);
    std::memset(&block_, kUntouched, sizeof block_);
    BlockEdit edit;
    std::string err;
    ASSERT_TRUE(ParseBytesSetting(c.setting, &edit, &err)) << err;
    ApplyEdit(&block_, edit);
    ExpectOnly(c.offset, c.bytes);
  }
}

TEST(BlockSettingErrorsTest, RefusesWhatDoesNotFit) {
  const struct {
    bool bytes;  // --bytes rather than --set
    std::string setting;
  } kCases[] = {
      {false, "NoSuchField=1"},
      {false, "StructVersion=65536"},
      {false, "NetworkMode=256"},
      {false, "SignalPercent=-1"},
      {false, "SignalDbm=-32769"},
      {false, "SignalDbm=32768"},
      {false, "SignalDbm=-0x10"},
      {false, "SignalDbm=0x10000"},
      {false, "StructLength=1e3"},
      {false, "StructLength="},
      {false, "Plmn=12345678"},  // 8 bytes into 7
      {false, "Command=" + std::string(101, 'c')},
      {false, "NetworkName=\\q"},
      {false, "StructLength"},
      {false, "=5"},
      {true, "984=00"},
      {true, "983=0000"},
      {true, "10=0"},
      {true, "10="},
      {true, "x=00"},
      {true, "-1=00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.setting);
    BlockEdit edit;
    std::string err;
    EXPECT_FALSE(c.bytes ? ParseBytesSetting(c.setting, &edit, &err)
                         : ParseFieldSetting(c.setting, &edit, &err));
    EXPECT_FALSE(err.empty());
  }
}

TEST(BlockFieldsTableTest, BuiltInValuesAreAllValid) {
  for (const auto* settings : {&DefaultSettings(), &DemoSettings()}) {
    for (const Setting& setting : *settings) {
      SCOPED_TRACE(SettingText(setting));
      BlockEdit edit;
      std::string err;
      EXPECT_TRUE(ParseFieldSetting(SettingText(setting), &edit, &err)) << err;
    }
  }
}

TEST_F(BlockFieldsTest, CommandReadStopsAtNulOrFieldEnd) {
  StoreText(block_.Command, std::string(":help\0old", 9));
  EXPECT_EQ(":help", ReadCommand(&block_));
  std::memset(block_.Command, 'c', CommandSize);
  EXPECT_EQ(std::string(CommandSize, 'c'), ReadCommand(&block_));
}

TEST_F(BlockFieldsTest, ReplyIsWrittenWithItsNul) {
  std::memset(block_.Reply, 0, ReplySize);
  EXPECT_TRUE(ReplyIsEmpty(&block_));
  std::memset(block_.Reply, 'x', ReplySize);
  WriteReply(&block_, "OK");
  EXPECT_FALSE(ReplyIsEmpty(&block_));
  ExpectOnly(384, std::string("OK\0", 3) + std::string(ReplySize - 3, 'x'));
  // A reply as long as the field has no NUL; a longer one is cut there.
  WriteReply(&block_, std::string(ReplySize + 5, 'y'));
  ExpectOnly(384, std::string(ReplySize, 'y'));
}

}  // namespace
}  // namespace sim
}  // namespace kovrel
