#include "ctl/serve/exposition.h"

#include <cstddef>

#include "io/ascii_case.h"
#include "io/blank_bytes.h"

namespace kovrel {

const char* ExpositionContentType(Exposition exposition) {
  return exposition == Exposition::OpenMetrics
             ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
             : "text/plain; version=0.0.4; charset=utf-8";
}

Exposition ExpositionForAccept(const std::string& accept) {
  std::size_t start = 0;
  while (start <= accept.size()) {
    std::size_t end = accept.find(',', start);
    if (end == std::string::npos) end = accept.size();
    const std::string range = AsciiLowerCase(accept.substr(start, end - start));
    start = end + 1;
    std::size_t semicolon = range.find(';');
    if (TrimBlanks(range.substr(0, semicolon)) !=
        "application/openmetrics-text") {
      continue;
    }
    bool refused = false;
    while (semicolon != std::string::npos) {
      const std::size_t next = range.find(';', semicolon + 1);
      const std::string parameter =
          TrimBlanks(range.substr(semicolon + 1, next - semicolon - 1));
      if (parameter.rfind("q=", 0) == 0) {
        const std::string weight = parameter.substr(2);
        refused = weight.find_first_not_of("0.") == std::string::npos;
      }
      semicolon = next;
    }
    if (!refused) return Exposition::OpenMetrics;
  }
  return Exposition::Prometheus;
}

}  // namespace kovrel
