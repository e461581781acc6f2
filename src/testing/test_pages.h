// Whole pages of memory whose protection a test can change, to make the
// faults that the fault guard must catch (or must let through).
#ifndef KOVREL_TESTING_TEST_PAGES_H_
#define KOVREL_TESTING_TEST_PAGES_H_

#include <cstddef>

namespace kovrel {

enum class PageAccess { ReadWrite, ReadOnly, NoAccess };

class TestPages {
 public:
  /// `count` pages, readable and writable. Aborts the test run if the
  /// system refuses, since no test can go on without them.
  explicit TestPages(std::size_t count);
  ~TestPages();
  TestPages(const TestPages&) = delete;
  TestPages& operator=(const TestPages&) = delete;

  volatile char* data() const { return data_; }
  std::size_t size() const { return size_; }

  /// Changes the protection of all pages; false if the system refused.
  bool Protect(PageAccess access) { return ProtectFrom(0, access); }

  /// Changes the protection from the page at `offset` (a multiple of the
  /// page size) to the end, so a block can straddle a good and a bad page.
  bool ProtectFrom(std::size_t offset, PageAccess access);

  /// The system's page size.
  static std::size_t PageSize();

 private:
  volatile char* data_;
  std::size_t size_;
};

}  // namespace kovrel

#endif  // KOVREL_TESTING_TEST_PAGES_H_
