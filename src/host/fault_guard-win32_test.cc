// The Windows guard leaves a fault through the exception dispatcher, not
// around it: many faults in a row must leave no trace on the stack or in
// memory, on the first thread that ever uses a guard as on any other.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "host/fault_guard.h"
#include "testing/test_pages.h"
#include "windows_api.h"

namespace kovrel {
namespace {

/// The bytes of committed private memory in the whole process.
std::int64_t CommittedPrivateBytes() {
  std::int64_t total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr;
       VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      total += static_cast<std::int64_t>(region.RegionSize);
    }
  }
  return total;
}

struct FaultRun {
  std::uintptr_t first_stack = 0;  // where the body's local sat, first fault
  std::uintptr_t last_stack = 0;   // and last fault
  int caught = 0;
};

/// Faults `count` times on `page` under a guard of that page.
void FaultRepeatedly(volatile char* page, std::size_t size, int count,
                     FaultRun* run) {
  for (int i = 0; i < count; ++i) {
    std::uintptr_t stack = 0;
    auto body = [&] {
      volatile char local = 0;
      stack = reinterpret_cast<std::uintptr_t>(&local);
      local = *page;
    };
    if (!FaultGuarded(page, size, body)) ++run->caught;
    if (i == 0) run->first_stack = stack;
    run->last_stack = stack;
  }
}

TEST(FaultGuardWin32Test, ManyThousandFaultsLeaveStackAndMemoryAsTheyWere) {
  TestPages pages(1);
  ASSERT_TRUE(pages.Protect(PageAccess::NoAccess));
  FaultRun warm_up;
  FaultRepeatedly(pages.data(), pages.size(), 100, &warm_up);
  ASSERT_EQ(100, warm_up.caught);

  const std::int64_t before = CommittedPrivateBytes();
  FaultRun run;
  constexpr int kFaults = 20000;
  FaultRepeatedly(pages.data(), pages.size(), kFaults, &run);
  const std::int64_t grown = CommittedPrivateBytes() - before;

  EXPECT_EQ(kFaults, run.caught);
  EXPECT_EQ(warm_up.first_stack, run.last_stack);
  // A leak of even a few bytes per fault would show as hundreds of KiB.
  EXPECT_LT(grown, 64 * 1024);
}

TEST(FaultGuardWin32Test, AFreshThreadCatchesItsFirstFaults) {
  // The thread's first guard finds the slot empty, and its faults must not
  // be taken for those of the thread that runs the other guard.
  TestPages pages(1);
  ASSERT_TRUE(pages.Protect(PageAccess::NoAccess));
  FaultRun runs[2];
  std::thread other(
      [&] { FaultRepeatedly(pages.data(), pages.size(), 2000, &runs[0]); });
  FaultRepeatedly(pages.data(), pages.size(), 2000, &runs[1]);
  other.join();
  for (const FaultRun& run : runs) {
    EXPECT_EQ(2000, run.caught);
    EXPECT_EQ(run.first_stack, run.last_stack);
  }
}

}  // namespace
}  // namespace kovrel
