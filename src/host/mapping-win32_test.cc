// The system mapping layer on real named objects, including a file-backed
// mapping smaller than the block and a name that belongs to an event.
#include <gtest/gtest.h>

#include <string>

#include "host/mapping.h"
#include "testing/doubles.h"
#include "windows_api.h"

namespace kovrel {
namespace {

std::string TestName(const char* what) {
  return std::string("kovrel_test_") + what + "_" +
         std::to_string(GetCurrentProcessId());
}

/// Holds a system handle for the test's lifetime.
struct OwnedHandle {
  explicit OwnedHandle(HANDLE h) : handle(h) {}
  ~OwnedHandle() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE handle;
};

TEST(Win32MappingTest, EachKindOfObjectGivesItsOutcome) {
  const std::string good = TestName("good"), small = TestName("small"),
                    event = TestName("event"), none = TestName("none");
  OwnedHandle good_mapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                         InterfaceBlockSize, good.c_str()));
  ASSERT_NE(nullptr, good_mapping.handle);

  // A page-file mapping is rounded up to whole pages; a file-backed one
  // keeps the file's size.
  char directory[MAX_PATH], path[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, directory));
  ASSERT_NE(0u, GetTempFileNameA(directory, "kvr", 0, path));
  OwnedHandle file(CreateFileA(
      path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  ASSERT_NE(INVALID_HANDLE_VALUE, file.handle);
  const std::string bytes(InterfaceBlockSize - 1, 'b');
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.handle, bytes.data(),
                        static_cast<DWORD>(bytes.size()), &written, nullptr));
  OwnedHandle small_mapping(CreateFileMappingA(
      file.handle, nullptr, PAGE_READWRITE, 0, 0, small.c_str()));
  ASSERT_NE(nullptr, small_mapping.handle);

  OwnedHandle event_object(CreateEventA(nullptr, TRUE, FALSE, event.c_str()));
  ASSERT_NE(nullptr, event_object.handle);

  const struct {
    std::string name;
    MappingOutcome outcome;
  } kCases[] = {
      {good, MappingOutcome::Granted},
      {small, MappingOutcome::TooSmall},
      {event, MappingOutcome::NotSharedMemory},
      {none, MappingOutcome::NoObject},
      {good + std::string(1, '\0'), MappingOutcome::NoObject},
  };
  for (const auto& c : kCases) {
    for (MappingAccess access : {MappingAccess::Read, MappingAccess::All}) {
      SCOPED_TRACE(c.name + (access == MappingAccess::Read ? " read" : " all"));
      EXPECT_EQ(c.outcome, OpenAndMap(SystemMappingApi(), c.name, access));
    }
  }
}

TEST(Win32MappingTest, AReadOnlyViewCannotWriteTheBlock) {
  const std::string name = TestName("view");
  OwnedHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr,
                                         PAGE_READWRITE, 0, InterfaceBlockSize,
                                         name.c_str()));
  ASSERT_NE(nullptr, mapping.handle);
  EXPECT_EQ("", ReadOnlyViewWriteProblem(SystemMappingApi(), name));
}

}  // namespace
}  // namespace kovrel
