#include "ctl/serve/exposition.h"

#include "ctl/serve/http_fields.h"

namespace kovrel {

const char* ExpositionContentType(Exposition exposition) {
  return exposition == Exposition::OpenMetrics
             ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
             : "text/plain; version=0.0.4; charset=utf-8";
}

Exposition ExpositionForAccept(const std::string& accept) {
  const std::vector<WeightedItem> ranges = WeightedList(accept);
  // OpenMetrics only when named: a wildcard is what any client sends, and
  // the text format is the one every Prometheus reads.
  const unsigned open = WeightOf(ranges, {"application/openmetrics-text"});
  const unsigned text = WeightOf(ranges, {"text/plain", "text/*", "*/*"});
  return open > 0 && open >= text ? Exposition::OpenMetrics
                                  : Exposition::Prometheus;
}

}  // namespace kovrel
