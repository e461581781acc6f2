#include "churn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace kovrel {
namespace sim {
namespace {

constexpr uint64_t kRounds = 400;

TEST(ChurnTest, NumbersReachTheExtremesOfEveryWidth) {
  const struct {
    std::size_t width;
    uint32_t all_ones, least_signed, greatest_signed;
  } kCases[] = {
      {1, 0xFFu, 0x80u, 0x7Fu},
      {2, 0xFFFFu, 0x8000u, 0x7FFFu},  // SignalDbm -32768 and 32767
      {4, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.width);
    SimRandom random(7);
    std::set<uint32_t> seen;
    for (uint64_t step = 0; step < kRounds; ++step) {
      const uint32_t value = ChurnNumber(c.width, step, &random);
      EXPECT_LE(value, c.all_ones);
      seen.insert(value);
    }
    for (uint32_t wanted :
         {c.all_ones, 0u, c.least_signed, c.greatest_signed, 1u, 2u}) {
      EXPECT_EQ(1u, seen.count(wanted)) << wanted;
    }
    EXPECT_GT(seen.size(), 50u) << "random values too";
  }
}

TEST(ChurnTest, TextsCoverEveryShapeAndNeverHoldTheFramingBytes) {
  for (std::size_t width : {5u, 7u, 32u, 65u}) {
    SCOPED_TRACE(width);
    SimRandom random(3);
    bool empty = false, full = false, high = false, short_text = false;
    for (uint64_t step = 0; step < kRounds; ++step) {
      const std::string field = ChurnText(width, step, &random);
      ASSERT_EQ(width, field.size());
      const std::size_t nul = field.find('\0');
      const std::size_t size = nul == std::string::npos ? width : nul;
      for (std::size_t i = 0; i < width; ++i) {
        if (i == nul) continue;
        ASSERT_TRUE(IsChurnTextByte(static_cast<uint8_t>(field[i])))
            << "byte " << i << " of step " << step;
      }
      // Behind the NUL only text bytes: a reader that goes on shows them.
      if (nul != std::string::npos) {
        EXPECT_EQ(std::string::npos, field.find('\0', nul + 1));
      }
      empty |= size == 0;
      full |= size == width;
      short_text |= size > 0 && size < width;
      for (std::size_t i = 0; i < size; ++i)
        high |= static_cast<uint8_t>(field[i]) > 0x7F;
    }
    EXPECT_TRUE(empty);
    EXPECT_TRUE(full);
    EXPECT_TRUE(short_text);
    EXPECT_TRUE(high);
  }
}

TEST(ChurnTest, RepliesRunFromOneTo600BytesOfTextBytes) {
  SimRandom random(11);
  std::set<std::size_t> sizes;
  for (int i = 0; i < 2000; ++i) {
    const std::string reply = ChurnReply(&random);
    ASSERT_GE(reply.size(), 1u);
    ASSERT_LE(reply.size(), ReplySize);
    for (char c : reply) ASSERT_TRUE(IsChurnTextByte(static_cast<uint8_t>(c)));
    sizes.insert(reply.size());
  }
  EXPECT_EQ(1u, sizes.count(1));
  EXPECT_EQ(1u, sizes.count(ReplySize));
  EXPECT_GT(sizes.size(), 300u);
}

TEST(ChurnTest, TheFramingBytesAreRefused) {
  for (uint8_t byte : {0x00, 0x0A, 0x0D, 0x7F}) {
    EXPECT_FALSE(IsChurnTextByte(byte)) << int{byte};
  }
  for (uint8_t byte : {0x01, 0x09, 0x0B, 0x20, 0x7E, 0x80, 0xFF}) {
    EXPECT_TRUE(IsChurnTextByte(byte)) << int{byte};
  }
}

TEST(ChurnTest, RoundsWriteOnlyTheStatisticsFields) {
  // A block of 0xEE with a tail behind it: the round must change every byte
  // of the statistics over time and never one of Command, Reply, the unused
  // ranges or the tail, which the marking alone fills.
  struct {
    InterfaceBlock block;
    uint8_t tail[16];
  } memory;
  std::memset(&memory, 0xEE, sizeof memory);
  volatile InterfaceBlock* block = &memory.block;
  ChurnMarkUnused(block, sizeof memory.tail);
  uint8_t before[sizeof memory];
  std::memcpy(before, &memory, sizeof memory);
  std::vector<bool> changed(sizeof memory, false);
  SimRandom random(5);
  for (uint64_t round = 0; round < 64; ++round) {
    ChurnRound(block, round, &random);
    const uint8_t* now = reinterpret_cast<const uint8_t*>(&memory);
    for (std::size_t i = 0; i < sizeof memory; ++i)
      changed[i] = changed[i] || now[i] != before[i];
  }
  auto statistics = [](std::size_t offset) {
    return (offset < offsetof(InterfaceBlock, Reserved1)) ||
           (offset >= offsetof(InterfaceBlock, ProcessCounter) &&
            offset < offsetof(InterfaceBlock, Reserved3) &&
            offset != offsetof(InterfaceBlock, Reserved2));
  };
  for (std::size_t i = 0; i < sizeof memory; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(statistics(i), changed[i]);
    const bool unused = (i >= 8 && i < 20) || i == 151 ||
                        (i >= 350 && i < 384) || i >= InterfaceBlockSize;
    if (unused) {
      EXPECT_EQ(ChurnMarker, before[i]);
    }
  }
}

TEST(ChurnTest, TheSameSeedGivesTheSameValues) {
  SimRandom a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const uint32_t value = a.Next();
    EXPECT_EQ(value, b.Next());
    differs |= value != c.Next();
  }
  EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace sim
}  // namespace kovrel
