#include "input_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace kovrel {
namespace sim {
namespace {

/// Collects everything the reader hands over until it reports the end;
/// fails when the end comes with lines still to be carried out.
std::vector<std::string> TakeAll(InputReader* reader) {
  std::vector<std::string> all;
  for (;;) {
    std::vector<std::string> lines;
    bool ended = false;
    reader->Take(&lines, &ended);
    if (ended) {
      EXPECT_TRUE(lines.empty());
      return all;
    }
    all.insert(all.end(), lines.begin(), lines.end());
    std::this_thread::yield();
  }
}

TEST(InputReaderTest, LinesAcrossChunksAndTheUnfinishedLastOne) {
  // Chunks as reads deliver them: a line split over two reads, CR LF split
  // at the CR, and a last line without a line end.
  std::vector<std::string> chunks = {"st", "op\nset A=1\r", "\n\nreply x\r\nta",
                                     "il"};
  std::size_t next = 0;
  InputReader reader([&chunks, &next](char* buffer, std::size_t size) {
    if (next == chunks.size()) return std::size_t{0};
    const std::string& chunk = chunks[next++];
    const std::size_t n = std::min(size, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    return n;
  });
  EXPECT_EQ(
      (std::vector<std::string>{"stop", "set A=1", "", "reply x", "tail"}),
      TakeAll(&reader));
}

TEST(InputReaderTest, EndsAtOnceOnAnEmptyInput) {
  InputReader reader([](char*, std::size_t) { return std::size_t{0}; });
  EXPECT_TRUE(TakeAll(&reader).empty());
}

}  // namespace
}  // namespace sim
}  // namespace kovrel
