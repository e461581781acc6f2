// Memory that runs out on request: the unit tests replace operator new with
// one that serves every allocation but the one a test names, so that the
// code under test meets std::bad_alloc at each of its allocations in turn.
// Linked into the unit tests only: a replaced operator new is the whole
// program's.
#ifndef KOVREL_TESTING_TEST_ALLOCATION_H_
#define KOVREL_TESTING_TEST_ALLOCATION_H_

namespace kovrel {

/// While it lives, the `nth` allocation through operator new from its
/// start (1 is the next one) throws std::bad_alloc; every other one is
/// served. One at a time.
class FailingAllocation {
 public:
  explicit FailingAllocation(long nth);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  /// Whether the failure has been thrown; false means the code under test
  /// made fewer than `nth` allocations.
  bool fired() const;
};

}  // namespace kovrel

#endif  // KOVREL_TESTING_TEST_ALLOCATION_H_
