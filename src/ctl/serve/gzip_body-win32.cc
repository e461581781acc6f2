#include "ctl/serve/gzip_body.h"

namespace kovrel {

// No zlib for MinGW here: answers go uncompressed.
bool GzipBody(const std::string&, std::string*) { return false; }

}  // namespace kovrel
