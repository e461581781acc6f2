// gzip for an answer whose client asks for it. Linux builds it on zlib; the
// Windows build has no zlib and never compresses.
#ifndef KOVREL_CTL_SERVE_GZIP_BODY_H_
#define KOVREL_CTL_SERVE_GZIP_BODY_H_

#include <string>

namespace kovrel {

/// `body` as one gzip member in `*gzipped`; false when this build cannot
/// compress (or zlib failed), and then the body goes as it is.
bool GzipBody(const std::string& body, std::string* gzipped);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_GZIP_BODY_H_
