#include "io/line_reader.h"

#include <algorithm>
#include <cstring>

#include "io/blank_bytes.h"

namespace kovrel {

LineReader::LineReader(ByteSource* source, std::size_t kept_bytes,
                       std::size_t block_size)
    : source_(source), kept_bytes_(kept_bytes), buffer_(block_size) {}

bool LineReader::Refill() {
  if (ended_) return false;
  begin_ = 0;
  end_ = source_->Read(buffer_.data(), buffer_.size());
  block_unencodable_ = source_->LastReadUnencodable();
  if (end_ == 0) ended_ = true;
  return end_ != 0;
}

void LineReader::Take(InputLine* line, const char* begin,
                      const char* end) const {
  const std::size_t size = static_cast<std::size_t>(end - begin);
  if (line->Head.size() < kept_bytes_) {
    line->Head.append(begin, std::min(size, kept_bytes_ - line->Head.size()));
  }
  line->Length += size;
  // Once a line holds one byte that is not blank, nothing after it matters.
  if (line->Blank) line->Blank = std::all_of(begin, end, IsBlankByte);
  if (!line->HoldsNul) line->HoldsNul = std::find(begin, end, '\0') != end;
}

bool LineReader::ReadLine(InputLine* line) {
  line->Head.clear();
  line->Length = 0;
  line->Blank = true;
  line->Unencodable = false;
  line->HoldsNul = false;
  bool consumed_any = false;
  bool discarding = false;  // after Ctrl+Z, up to the line end
  for (;;) {
    if (begin_ == end_ && !Refill()) return consumed_any;
    consumed_any = true;
    if (block_unencodable_) line->Unencodable = true;
    const char* start = buffer_.data() + begin_;
    const char* stop = buffer_.data() + end_;
    const char* lf =
        static_cast<const char*>(std::memchr(start, '\n', stop - start));
    const char* chunk_end = lf != nullptr ? lf : stop;
    if (!discarding) {
      // Take plain runs in one go; only CR and Ctrl+Z need a closer look.
      const char* p = start;
      while (p < chunk_end) {
        const char* q = p;
        while (q < chunk_end && *q != '\r' && *q != '\x1a') ++q;
        Take(line, p, q);
        if (q == chunk_end) break;
        if (*q == '\x1a') {
          discarding = true;
          break;
        }
        ++q;  // a CR: dropped, whether or not an LF follows
        p = q;
      }
    }
    if (lf != nullptr) {
      begin_ = static_cast<std::size_t>(lf - buffer_.data()) + 1;
      return true;
    }
    begin_ = end_;
  }
}

}  // namespace kovrel
