#include "console/std_streams.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace kovrel {
namespace {

class DescriptorSource : public ByteSource {
 public:
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      throw ConsoleError("Read error", strerror(errno));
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
        throw ConsoleError("Write error", strerror(errno));
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
};

}  // namespace

void PrepareStandardStreams() { signal(SIGPIPE, SIG_IGN); }

std::unique_ptr<ByteSource> StandardInput() {
  return std::unique_ptr<ByteSource>(new DescriptorSource);
}

std::unique_ptr<ByteSink> StandardOutput() {
  return std::unique_ptr<ByteSink>(new DescriptorSink);
}

bool StandardOutputIsConsole() { return isatty(STDOUT_FILENO) == 1; }

void WriteDiagnostic(const std::string& text) {
  const std::string line = text + "\r\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace kovrel
