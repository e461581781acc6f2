#include "host/fault_guard.h"

#include <gtest/gtest.h>

#include "testing/test_pages.h"

namespace kovrel {
namespace {

enum class Touch { Read, Write };

/// One volatile load that the compiler cannot drop.
void Peek(volatile char* byte) {
  volatile char value = *byte;
  (void)value;
}

/// Touches one byte of `byte` under a guard of [begin, begin + size).
bool GuardedTouch(volatile char* begin, std::size_t size, volatile char* byte,
                  Touch touch, char* read_back) {
  char value = 0;
  auto body = [&] {
    if (touch == Touch::Read) {
      value = *byte;
    } else {
      *byte = 'w';
    }
  };
  const bool ok = FaultGuarded(begin, size, body);
  *read_back = value;
  return ok;
}

TEST(FaultGuardTest, CatchesFaultsInsideTheRangeAndLetsGoodAccessesThrough) {
  struct {
    PageAccess access;
    Touch touch;
    bool expected;
  } const kCases[] = {
      {PageAccess::ReadWrite, Touch::Read, true},
      {PageAccess::ReadWrite, Touch::Write, true},
      {PageAccess::ReadOnly, Touch::Read, true},
      {PageAccess::ReadOnly, Touch::Write, false},
      {PageAccess::NoAccess, Touch::Read, false},
      {PageAccess::NoAccess, Touch::Write, false},
  };
  TestPages pages(2);
  pages.data()[pages.size() - 1] = 'r';
  // Twice round: the guard must work again after it has caught a fault.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << ", access "
                   << static_cast<int>(c.access) << ", touch "
                   << (c.touch == Touch::Read ? "read" : "write"));
      ASSERT_TRUE(pages.Protect(PageAccess::ReadWrite));
      pages.data()[pages.size() - 1] = 'r';
      ASSERT_TRUE(pages.Protect(c.access));
      // The last byte of the range: the bound is inclusive of it.
      volatile char* last = pages.data() + pages.size() - 1;
      char read_back = 0;
      EXPECT_EQ(c.expected, GuardedTouch(pages.data(), pages.size(), last,
                                         c.touch, &read_back));
      ASSERT_TRUE(pages.Protect(PageAccess::ReadWrite));
      if (c.expected && c.touch == Touch::Read) {
        EXPECT_EQ('r', read_back);
      }
      // A write that faulted left the byte as it was.
      EXPECT_EQ(c.expected && c.touch == Touch::Write ? 'w' : 'r', *last);
    }
  }
}

TEST(FaultGuardTest, InnerGuardHandsTheOuterOneBackAfterACatch) {
  TestPages inner(1);
  TestPages outer(1);
  ASSERT_TRUE(inner.Protect(PageAccess::NoAccess));
  ASSERT_TRUE(outer.Protect(PageAccess::NoAccess));
  bool inner_result = true;
  bool reached_outer_touch = false;
  auto body = [&] {
    auto inner_body = [&] { Peek(inner.data()); };
    inner_result = FaultGuarded(inner.data(), inner.size(), inner_body);
    reached_outer_touch = true;
    Peek(outer.data());
  };
  EXPECT_FALSE(FaultGuarded(outer.data(), outer.size(), body));
  EXPECT_FALSE(inner_result);
  EXPECT_TRUE(reached_outer_touch);
}

using FaultGuardDeathTest = testing::Test;

TEST_F(FaultGuardDeathTest, FaultsOutsideTheGuardedRangeAreNotCaught) {
  TestPages guarded(1);
  TestPages elsewhere(1);
  ASSERT_TRUE(elsewhere.Protect(PageAccess::NoAccess));
  EXPECT_DEATH(
      {
        auto body = [&] { Peek(elsewhere.data()); };
        FaultGuarded(guarded.data(), guarded.size(), body);
      },
      "");
  // The first byte past the range is outside it.
  TestPages two(2);
  ASSERT_TRUE(two.ProtectFrom(TestPages::PageSize(), PageAccess::NoAccess));
  EXPECT_DEATH(
      {
        auto body = [&] { Peek(two.data() + TestPages::PageSize()); };
        FaultGuarded(two.data(), TestPages::PageSize(), body);
      },
      "");
  // After a caught fault the guard is gone: the same page faults for real.
  EXPECT_DEATH(
      {
        auto body = [&] { Peek(elsewhere.data()); };
        FaultGuarded(elsewhere.data(), elsewhere.size(), body);
        Peek(elsewhere.data());
      },
      "");
}

}  // namespace
}  // namespace kovrel
