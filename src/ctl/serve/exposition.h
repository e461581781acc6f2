// Which exposition a scraper gets: the Prometheus text format unless it asks
// for OpenMetrics, and the Content-Type that names each.
#ifndef KOVREL_CTL_SERVE_EXPOSITION_H_
#define KOVREL_CTL_SERVE_EXPOSITION_H_

#include <string>

#include "ctl/metrics.h"

namespace kovrel {

/// The Content-Type of each exposition.
const char* ExpositionContentType(Exposition exposition);

/// OpenMetrics when an Accept header names it with a weight above zero and
/// no lower than the text format's; the text format otherwise (no header,
/// */*, text/plain).
Exposition ExpositionForAccept(const std::string& accept);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_EXPOSITION_H_
