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

// A try fetches no error code and maps nothing but the block's size, so a
// failed one only says so; Diagnose finds out why.
TEST(Win32MappingTest, EachKindOfObjectGivesItsOutcomeWhenDiagnosed) {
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

  const MappingOutcome failed = MappingOutcome::OtherFailure;
  const struct {
    std::string name;
    MappingOutcome tried, diagnosed;
  } kCases[] = {
      {good, MappingOutcome::Granted, MappingOutcome::Granted},
      {small, failed, MappingOutcome::TooSmall},
      {event, failed, MappingOutcome::NotSharedMemory},
      {none, failed, MappingOutcome::NoObject},
      // Known without asking the system.
      {good + std::string(1, '\0'), MappingOutcome::NoObject,
       MappingOutcome::NoObject},
  };
  MappingApi& api = SystemMappingApi();
  for (const auto& c : kCases) {
    for (MappingAccess access : {MappingAccess::Read, MappingAccess::All}) {
      SCOPED_TRACE(c.name + (access == MappingAccess::Read ? " read" : " all"));
      const MappingOutcome tried = OpenAndMap(api, c.name, access);
      EXPECT_EQ(c.tried, tried);
      if (tried == MappingOutcome::Granted) continue;
      EXPECT_EQ(c.diagnosed, api.Diagnose(c.name, access, access,
                                          InterfaceBlockSize, tried));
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
