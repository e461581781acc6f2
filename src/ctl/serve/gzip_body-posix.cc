#include "ctl/serve/gzip_body.h"

#include <zlib.h>

namespace kovrel {
namespace {

/// One deflate state for the server's one thread, reset for each answer:
/// setting one up allocates and clears some 270 KB, more than compressing a
/// scrape costs.
z_stream* Deflater() {
  static z_stream stream{};
  // 15 bits of window plus 16: a gzip header and trailer, not zlib's own.
  // The fastest level: the metrics repeat so much that it loses little.
  static const bool ready =
      deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8,
                   Z_DEFAULT_STRATEGY) == Z_OK;
  return ready && deflateReset(&stream) == Z_OK ? &stream : nullptr;
}

}  // namespace

bool GzipBody(const std::string& body, std::string* gzipped) {
  z_stream* stream = Deflater();
  if (stream == nullptr) return false;
  gzipped->resize(deflateBound(stream, body.size()));
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream->avail_in = static_cast<uInt>(body.size());
  stream->next_out = reinterpret_cast<Bytef*>(&(*gzipped)[0]);
  stream->avail_out = static_cast<uInt>(gzipped->size());
  const int result = deflate(stream, Z_FINISH);
  gzipped->resize(stream->total_out);
  return result == Z_STREAM_END;
}

}  // namespace kovrel
