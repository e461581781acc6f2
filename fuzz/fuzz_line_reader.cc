// LineReader over an arbitrary byte stream cut into arbitrary reads.
// Input: a count k, then k bytes of read sizes (each 1 to 64), then the
// stream. Every block size below reads the stream with those cuts (cycled)
// and once whole, keeping a few head sizes; all must agree with the lines of
// the reference model.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "io/blank_bytes.h"
#include "io/line_reader.h"
#include "reference_lines.h"
#include "testing/doubles.h"

namespace {

using kovrel_fuzz::Check;

void CheckReads(const std::string& stream, const std::vector<std::size_t>& cuts,
                std::size_t block_size, std::size_t kept_bytes,
                const std::vector<std::string>& expected) {
  kovrel::StringSource source(stream, cuts);
  kovrel::LineReader reader(&source, kept_bytes, block_size);
  kovrel::InputLine line;
  for (const std::string& want : expected) {
    Check(reader.ReadLine(&line), "input ended before the last line");
    Check(line.Head == want.substr(0, kept_bytes),
          "head differs from the model");
    Check(line.Length == want.size(), "length differs from the model");
    Check(line.Blank == kovrel::IsBlankText(want),
          "blankness differs from the model");
  }
  for (int i = 0; i < 2; ++i) {
    line = kovrel::InputLine{"x", 1, false};
    Check(!reader.ReadLine(&line), "a line after the end of input");
    Check(line.Head.empty() && line.Length == 0 && line.Blank,
          "text left in the line at the end of input");
  }
  kovrel_fuzz::CheckNoMisuse(source.misuse);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::size_t at = 0;
  const std::size_t count = data[at++] % 16;
  std::vector<std::size_t> cuts;
  while (cuts.size() < count && at < size) cuts.push_back(data[at++] % 64 + 1);
  const std::string stream(reinterpret_cast<const char*>(data + at), size - at);

  const std::vector<std::string> expected = kovrel_fuzz::ReferenceLines(stream);
  static const std::size_t kBlockSizes[] = {1, 2, 3, 7, 64, 65536};
  static const std::size_t kKeptBytes[] = {0, 1, 5, 100, SIZE_MAX};
  const std::vector<std::size_t> whole;
  for (std::size_t block_size : kBlockSizes) {
    for (std::size_t kept_bytes : kKeptBytes) {
      CheckReads(stream, cuts, block_size, kept_bytes, expected);
      CheckReads(stream, whole, block_size, kept_bytes, expected);
    }
  }
  return 0;
}
