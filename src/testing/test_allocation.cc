#include "testing/test_allocation.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations left before the one that fails; 0 when nothing is to fail.
long g_countdown = 0;
bool g_fired = false;

}  // namespace

// operator new[] and the nothrow forms call this one; the deletes match.
void* operator new(std::size_t size) {
  if (g_countdown > 0 && --g_countdown == 0) {
    g_fired = true;
    throw std::bad_alloc();
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace kovrel {

FailingAllocation::FailingAllocation(long nth) {
  g_fired = false;
  g_countdown = nth;
}

FailingAllocation::~FailingAllocation() { g_countdown = 0; }

bool FailingAllocation::fired() const { return g_fired; }

}  // namespace kovrel
