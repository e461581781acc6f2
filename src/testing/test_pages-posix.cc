#include "testing/test_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace kovrel {

std::size_t TestPages::PageSize() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TestPages::TestPages(std::size_t count) : size_(count * PageSize()) {
  void* pages = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) std::abort();
  data_ = static_cast<volatile char*>(pages);
}

TestPages::~TestPages() { munmap(const_cast<char*>(data_), size_); }

bool TestPages::ProtectFrom(std::size_t offset, PageAccess access) {
  const int protection = access == PageAccess::ReadWrite
                             ? PROT_READ | PROT_WRITE
                         : access == PageAccess::ReadOnly ? PROT_READ
                                                          : PROT_NONE;
  return mprotect(const_cast<char*>(data_) + offset, size_ - offset,
                  protection) == 0;
}

}  // namespace kovrel
