#include "ctl/serve/exposition.h"

#include <cctype>
#include <cstddef>

namespace kovrel {

const char* ExpositionContentType(Exposition exposition) {
  return exposition == Exposition::OpenMetrics
             ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
             : "text/plain; version=0.0.4; charset=utf-8";
}

Exposition ExpositionForAccept(const std::string& accept) {
  auto lower = [](std::string text) {
    for (char& c : text) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
  };
  auto trim = [](const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  };
  std::size_t start = 0;
  while (start <= accept.size()) {
    std::size_t end = accept.find(',', start);
    if (end == std::string::npos) end = accept.size();
    const std::string range = lower(accept.substr(start, end - start));
    start = end + 1;
    std::size_t semicolon = range.find(';');
    if (trim(range.substr(0, semicolon)) != "application/openmetrics-text") {
      continue;
    }
    bool refused = false;
    while (semicolon != std::string::npos) {
      const std::size_t next = range.find(';', semicolon + 1);
      const std::string parameter =
          trim(range.substr(semicolon + 1, next - semicolon - 1));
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
