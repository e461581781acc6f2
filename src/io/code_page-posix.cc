#include "ctl/ansi_text.h"

#include <unistd.h>

#include "console/std_streams.h"
#include "ctl/cp1252.h"

namespace kovrel {

std::string AnsiToUtf8(const std::string& bytes) { return Cp1252ToUtf8(bytes); }

std::string NameToUtf8(const std::string& bytes) {
  return IsUtf8(bytes) ? bytes : Cp1252ToUtf8(bytes);
}

std::unique_ptr<ByteSink> Utf8StandardOutput() { return StandardOutput(); }

void WriteErrorLine(const std::string& utf8) {
  const std::string line = utf8 + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace kovrel
