#include "io/std_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "io/system_error.h"

namespace kovrel {
namespace {

class DescriptorSource : public ByteSource {
 public:
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      throw StreamError("Read error", SystemErrorText(errno));
    }
  }
};

class DescriptorSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t written = write(STDOUT_FILENO, data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        throw StreamError("Write error", SystemErrorText(errno));
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
};

}  // namespace

void PrepareStandardStreams() {
  signal(SIGPIPE, SIG_IGN);
  // A closed standard stream keeps its number taken by a descriptor that
  // fails every read and write (O_PATH), so that the shared-memory object we
  // open later can never land on 0, 1 or 2 and be read as our input or
  // overwritten as our output. Reads and writes then fail as on a closed one.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int placeholder = open("/", O_PATH | O_CLOEXEC);
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
  }
}

std::unique_ptr<ByteSource> StandardInput() {
  return std::make_unique<DescriptorSource>();
}

std::unique_ptr<ByteSink> StandardOutput() {
  return std::make_unique<DescriptorSink>();
}

std::unique_ptr<ByteSink> Utf8StandardOutput() { return StandardOutput(); }

bool StandardOutputIsConsole() { return isatty(STDOUT_FILENO) == 1; }

void WriteDiagnostic(const std::string& text) {
  const std::string line = text + "\r\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

void WriteErrorLine(const std::string& utf8) {
  const std::string line = utf8 + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace kovrel
