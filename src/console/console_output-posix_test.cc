// The standard output on real descriptors: a character device, /dev/null
// as well as a terminal, gets every line and the prompt passed on at once,
// as on Windows; a file or a pipe only full buffers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console_output.h"
#include "io/std_streams.h"
#include "testing/doubles.h"

namespace kovrel {
namespace {

/// Makes `fd` the standard output for its lifetime, then closes it.
class StandardOutputAs {
 public:
  explicit StandardOutputAs(int fd) : fd_(fd), saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(fd_, STDOUT_FILENO);
  }
  ~StandardOutputAs() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(fd_);
  }
  StandardOutputAs(const StandardOutputAs&) = delete;
  StandardOutputAs& operator=(const StandardOutputAs&) = delete;

 private:
  int fd_;
  int saved_;
};

TEST(PosixStdStreamsTest, ACharacterDeviceIsPassedEveryLineAndThePrompt) {
  char file[] = "/tmp/kovrel-output-XXXXXX";
  const int file_fd = mkstemp(file);
  ASSERT_GE(file_fd, 0);
  unlink(file);
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  const struct {
    const char* what;
    int fd;
    std::vector<std::size_t> writes;  // of a line and a prompt, unflushed
  } kCases[] = {
      {"/dev/null", open("/dev/null", O_WRONLY | O_CLOEXEC), {5, 2}},
      {"file", file_fd, {}},
      {"pipe", pipe_fds[1], {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.fd, 0);
    StandardOutputAs redirected(c.fd);
    const std::unique_ptr<ByteSink> sink = StandardOutput();
    CountingSink counting(sink.get());
    ConsoleOutput out(&counting, StandardOutputIsConsole());
    out.WriteLine("abc");
    out.WritePrompt("> ");
    EXPECT_EQ(c.writes, counting.writes);
    out.Flush();
  }
  close(pipe_fds[0]);
}

}  // namespace
}  // namespace kovrel
