#include "console/line_reader.h"

#include <cstring>

namespace kovrel {

LineReader::LineReader(ByteSource* source, std::size_t block_size)
    : source_(source), buffer_(new char[block_size]), capacity_(block_size) {}

LineReader::~LineReader() { delete[] buffer_; }

bool LineReader::Refill() {
  if (ended_) return false;
  begin_ = 0;
  end_ = source_->Read(buffer_, capacity_);
  block_unencodable_ = source_->LastReadUnencodable();
  if (end_ == 0) ended_ = true;
  return end_ != 0;
}

bool LineReader::ReadLine(std::string* line) {
  line->clear();
  line_unencodable_ = false;
  bool consumed_any = false;
  bool discarding = false;  // after Ctrl+Z, up to the line end
  for (;;) {
    if (begin_ == end_ && !Refill()) return consumed_any;
    consumed_any = true;
    if (block_unencodable_) line_unencodable_ = true;
    const char* start = buffer_ + begin_;
    const char* stop = buffer_ + end_;
    const char* lf =
        static_cast<const char*>(std::memchr(start, '\n', stop - start));
    const char* chunk_end = lf != nullptr ? lf : stop;
    if (!discarding) {
      // Copy plain runs in one go; only CR and Ctrl+Z need a closer look.
      const char* p = start;
      while (p < chunk_end) {
        const char* q = p;
        while (q < chunk_end && *q != '\r' && *q != '\x1a') ++q;
        line->append(p, q - p);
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
      begin_ = (lf - buffer_) + 1;
      return true;
    }
    begin_ = end_;
  }
}

}  // namespace kovrel
