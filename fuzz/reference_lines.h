// The input line rules written the plainest way, byte by byte over the whole
// stream, as the model that the fuzzers compare the console's reader with.
#ifndef KOVREL_FUZZ_REFERENCE_LINES_H_
#define KOVREL_FUZZ_REFERENCE_LINES_H_

#include <string>
#include <vector>

namespace kovrel_fuzz {

/// LF ends a line; CR is dropped wherever it stands; Ctrl+Z drops the rest
/// of its line; every other byte, NUL included, is text. A last line
/// without LF is still a line when any byte of it was read.
inline std::vector<std::string> ReferenceLines(const std::string& stream) {
  std::vector<std::string> lines;
  std::string line;
  bool cut = false;
  bool pending = false;
  for (char c : stream) {
    pending = true;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      cut = false;
      pending = false;
    } else if (!cut && c == '\x1a') {
      cut = true;
    } else if (!cut && c != '\r') {
      line.push_back(c);
    }
  }
  if (pending) lines.push_back(line);
  return lines;
}

}  // namespace kovrel_fuzz

#endif  // KOVREL_FUZZ_REFERENCE_LINES_H_
