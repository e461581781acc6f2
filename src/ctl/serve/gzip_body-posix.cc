#include "ctl/serve/gzip_body.h"

#include <zlib.h>

namespace kovrel {

bool GzipBody(const std::string& body, std::string* gzipped) {
  z_stream stream{};
  // 15 bits of window plus 16: a gzip header and trailer, not zlib's own.
  // The fastest level: the metrics repeat so much that it loses little.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  gzipped->resize(deflateBound(&stream, body.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(&(*gzipped)[0]);
  stream.avail_out = static_cast<uInt>(gzipped->size());
  const int result = deflate(&stream, Z_FINISH);
  gzipped->resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace kovrel
