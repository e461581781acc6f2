// The standard output on real handles. Two questions, each for its own job:
// a character device gets every line and the prompt passed on at once, and
// only a console gets the wide-character calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/console_output.h"
#include "io/console_stream-win32.h"
#include "io/std_streams.h"
#include "testing/doubles.h"
#include "windows_api.h"

namespace kovrel {
namespace {

/// Makes `handle` the standard output for its lifetime, then closes it.
class StandardOutputAs {
 public:
  explicit StandardOutputAs(HANDLE handle)
      : handle_(handle), saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle_);
  }
  ~StandardOutputAs() {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(handle_);
  }
  StandardOutputAs(const StandardOutputAs&) = delete;
  StandardOutputAs& operator=(const StandardOutputAs&) = delete;

 private:
  HANDLE handle_;
  HANDLE saved_;
};

std::string TempPath() {
  char directory[MAX_PATH], path[MAX_PATH];
  if (GetTempPathA(MAX_PATH, directory) == 0 ||
      GetTempFileNameA(directory, "kvr", 0, path) == 0) {
    return "";
  }
  return path;
}

TEST(Win32StdStreamsTest, ACharacterDeviceIsPassedEveryLineAndThePrompt) {
  const std::string file = TempPath();
  ASSERT_NE("", file);
  HANDLE pipe_read = nullptr, pipe_write = nullptr;
  ASSERT_TRUE(CreatePipe(&pipe_read, &pipe_write, nullptr, 4096));
  const struct {
    const char* what;
    HANDLE handle;
    std::vector<std::size_t> writes;  // of a line and a prompt, unflushed
  } kCases[] = {
      // NUL is a character device but no console.
      {"NUL",
       CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   nullptr, OPEN_EXISTING, 0, nullptr),
       {5, 2}},
      {"file",
       CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                   FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                   nullptr),
       {}},
      {"pipe", pipe_write, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(INVALID_HANDLE_VALUE, c.handle);
    StandardOutputAs redirected(c.handle);
    const std::unique_ptr<ByteSink> sink = StandardOutput();
    EXPECT_EQ(nullptr, dynamic_cast<WideConsoleSink*>(sink.get()));
    CountingSink counting(sink.get());
    ConsoleOutput out(&counting, StandardOutputIsConsole());
    out.WriteLine("abc");
    out.WritePrompt("> ");
    EXPECT_EQ(c.writes, counting.writes);
    out.Flush();
  }
  CloseHandle(pipe_read);
}

}  // namespace
}  // namespace kovrel
