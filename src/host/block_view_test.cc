#include "host/block_view.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace kovrel {
namespace {

class BlockViewTest : public testing::Test {
 protected:
  BlockViewTest() : view_(reinterpret_cast<volatile InterfaceBlock*>(&block_)) {
    std::memset(&block_, 0xAB, sizeof block_);
  }
  InterfaceBlock block_;
  BlockView view_;
};

TEST_F(BlockViewTest, NumbersAreReadAtTheirWidthAndSignedness) {
  std::memcpy(&block_.StructLength, "\xFF\xFF\xFF\xFF", 4);
  std::memcpy(&block_.SignalDbm, "\xB5\xFF", 2);
  uint32_t length = 0;
  int16_t dbm = 0;
  ASSERT_TRUE(view_.Load(&InterfaceBlock::StructLength, &length));
  ASSERT_TRUE(view_.Load(&InterfaceBlock::SignalDbm, &dbm));
  EXPECT_EQ(4294967295u, length);
  EXPECT_EQ(-75, dbm);
}

TEST_F(BlockViewTest, TextStopsAtTheFirstNulOrTheFieldsEnd) {
  std::string text;
  // No NUL: the whole width, and not a byte of the next field.
  std::memcpy(block_.Plmn, "1234567", 7);
  std::memcpy(block_.Lac, "LLLLL", 5);
  ASSERT_TRUE(view_.ReadText(&InterfaceBlock::Plmn, &text));
  EXPECT_EQ("1234567", text);
  block_.NetworkName[0] = '\0';
  ASSERT_TRUE(view_.ReadText(&InterfaceBlock::NetworkName, &text));
  EXPECT_EQ("", text);
  std::memcpy(block_.CellId, "a\0bc", 4);
  ASSERT_TRUE(view_.ReadText(&InterfaceBlock::CellId, &text));
  EXPECT_EQ("a", text);
  std::memset(block_.Reply, 'r', ReplySize);
  ASSERT_TRUE(view_.ReadText(&InterfaceBlock::Reply, &text));
  EXPECT_EQ(std::string(ReplySize, 'r'), text);
}

TEST_F(BlockViewTest, FieldsReadTogetherAreReadAsOneByOne) {
  std::memcpy(&block_.SignalDbm, "\xB5\xFF", 2);
  std::memcpy(block_.Plmn, "1234567", 7);  // no NUL: the whole width
  std::memcpy(block_.CellId, "a\0bc", 4);
  const auto numbers_and_plmn = [](const BlockField& field) {
    return field.Kind != FieldKind::Text ||
           field.Offset == offsetof(InterfaceBlock, Plmn);
  };
  int64_t numbers[BlockFieldCount];
  std::string texts[BlockFieldCount];
  for (std::size_t i = 0; i < BlockFieldCount; ++i) {
    numbers[i] = -1;
    texts[i] = "untouched";
  }
  ASSERT_TRUE(view_.ReadFields(numbers_and_plmn, numbers, texts));
  for (std::size_t i = 0; i < BlockFieldCount; ++i) {
    const BlockField& field = BlockFields[i];
    SCOPED_TRACE(field.Name);
    if (!numbers_and_plmn(field)) {
      EXPECT_EQ(texts[i], "untouched");
    } else if (field.Kind == FieldKind::Text) {
      std::string one;
      ASSERT_TRUE(view_.ReadField(field, &one));
      EXPECT_EQ(texts[i], one);
    } else {
      int64_t one = 0;
      ASSERT_TRUE(view_.LoadField(field, &one));
      EXPECT_EQ(numbers[i], one);
    }
  }
  EXPECT_EQ(texts[FieldIndex(*FieldAt(offsetof(InterfaceBlock, Plmn)))],
            "1234567");
  EXPECT_EQ(numbers[FieldIndex(*FieldAt(offsetof(InterfaceBlock, SignalDbm)))],
            -75);
}

TEST_F(BlockViewTest, CommandTextAndItsNulStayInsideCommand) {
  ASSERT_TRUE(view_.WriteCommandText("abcdefghij", 10));
  EXPECT_EQ(0, std::memcmp(block_.Command, "abcdefghij\xAB", 11));
  ASSERT_TRUE(view_.EndCommand(10));
  ASSERT_TRUE(view_.WriteCommandText("xy", 2));
  ASSERT_TRUE(view_.EndCommand(2));
  EXPECT_EQ(0, std::memcmp(block_.Command, "xy\0defghij\0\xAB", 12));

  const std::string longest(99, 'c');
  ASSERT_TRUE(view_.WriteCommandText(longest.data(), longest.size()));
  ASSERT_TRUE(view_.EndCommand(99));
  EXPECT_EQ('\0', block_.Command[99]);
  EXPECT_EQ(0xABABABABu, block_.ProcessCounter);
  EXPECT_FALSE(view_.WriteCommandText(std::string(100, 'c').data(), 100));
  EXPECT_FALSE(view_.EndCommand(100));
  EXPECT_EQ(0xABABABABu, block_.ProcessCounter);
  EXPECT_EQ('c', block_.Command[0]);
}

TEST(BlockViewClearTest, ClearReplyZeroesExactlyTheReplyAtAnyAlignment) {
  // Mapped views are page-aligned; blocks in ordinary memory may sit at any
  // multiple of four.
  alignas(8) static char memory[InterfaceBlockSize + 8];
  for (std::size_t shift : {0u, 4u}) {
    SCOPED_TRACE(shift);
    std::memset(memory, 0xAB, sizeof memory);
    auto* block = reinterpret_cast<InterfaceBlock*>(memory + shift);
    BlockView view(block);
    bool begun = false;
    ASSERT_TRUE(view.ReplyHasBegun(&begun));
    EXPECT_TRUE(begun);
    ASSERT_TRUE(view.ClearReply());
    ASSERT_TRUE(view.ReplyHasBegun(&begun));
    EXPECT_FALSE(begun);
    EXPECT_EQ(std::string(ReplySize, '\0'),
              std::string(block->Reply, ReplySize));
    EXPECT_EQ(0xAB, block->Reserved3[33]);
    EXPECT_EQ('\xAB', memory[shift + InterfaceBlockSize]);
  }
}

}  // namespace
}  // namespace kovrel
