#include "io/std_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/system_error.h"
#include "io/terminal.h"
#include "io/terminal_text.h"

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
        throw StreamError("Write error", SystemErrorText(errno),
                          errno == EPIPE);
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
};

/// True when the user's locale (LC_ALL, LC_CTYPE, LANG) writes characters
/// as UTF-8. Asked only for a terminal: loading a locale costs start-up time.
bool LocaleIsUtf8() {
  // NOTE: in a statically linked glibc, nl_langinfo_l answers from the C
  // locale whatever object it is given; nl_langinfo under uselocale works.
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;
  const locale_t previous = uselocale(user);
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 ||
                                           strcasecmp(codeset, "UTF8") == 0);
  uselocale(previous);
  freelocale(user);
  return utf8;
}

/// A terminal under a UTF-8 locale shows characters, so the block's
/// Windows-1252 bytes are converted for it, as a Windows console's are.
bool IsUtf8Terminal(int fd) { return isatty(fd) == 1 && LocaleIsUtf8(); }

}  // namespace

bool TerminalShowsUtf8() { return LocaleIsUtf8(); }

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
  auto input = std::make_unique<DescriptorSource>();
  if (!IsUtf8Terminal(STDIN_FILENO)) return input;
  return std::make_unique<Utf8TerminalSource>(std::move(input));
}

std::unique_ptr<ByteSink> StandardOutput() {
  auto output = std::make_unique<DescriptorSink>();
  if (!IsUtf8Terminal(STDOUT_FILENO)) return output;
  return std::make_unique<Utf8TerminalSink>(std::move(output));
}

std::unique_ptr<ByteSink> Utf8StandardOutput() {
  return std::make_unique<DescriptorSink>();
}

// The flush rule serves whatever shows or carries the text as it comes: a
// terminal, a serial line, and /dev/null alike, as on Windows.
bool StandardOutputIsConsole() {
  struct stat info;
  return fstat(STDOUT_FILENO, &info) == 0 && S_ISCHR(info.st_mode);
}

bool StandardErrorIsConsole() { return isatty(STDERR_FILENO) == 1; }

void WriteDiagnostic(const std::string& text) {
  const std::string line = text + "\r\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

void EndAsReaderGone() {
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  raise(SIGPIPE);
  // Not reached; the status a shell shows for it otherwise.
  _exit(128 + SIGPIPE);
}

void WriteErrorLine(const std::string& utf8) {
  const std::string line = utf8 + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace kovrel
