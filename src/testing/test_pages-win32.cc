#include "testing/test_pages.h"

#include <cstdlib>

#include "windows_api.h"

namespace kovrel {
std::size_t TestPages::PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

TestPages::TestPages(std::size_t count) : size_(count * PageSize()) {
  void* pages =
      VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) std::abort();
  data_ = static_cast<volatile char*>(pages);
}

TestPages::~TestPages() {
  // MEM_RELEASE wants the size 0: the whole reservation goes.
  VirtualFree(const_cast<char*>(data_), 0, MEM_RELEASE);
}

bool TestPages::ProtectFrom(std::size_t offset, PageAccess access) {
  const DWORD protection = access == PageAccess::ReadWrite  ? PAGE_READWRITE
                           : access == PageAccess::ReadOnly ? PAGE_READONLY
                                                            : PAGE_NOACCESS;
  DWORD previous = 0;
  return VirtualProtect(const_cast<char*>(data_) + offset, size_ - offset,
                        protection, &previous) != 0;
}

}  // namespace kovrel
