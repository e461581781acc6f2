// kovrelctl serve: the exporter. Its pages, and the run that serves them.
#ifndef KOVREL_CTL_SERVE_SERVE_H_
#define KOVREL_CTL_SERVE_SERVE_H_

#include "ctl/recorded_totals.h"
#include "ctl/serve/http_server.h"
#include "ctl/serve/recording_reader.h"
#include "ctl/serve/scraper.h"
#include "ctl/serve/serve_options.h"
#include "ctl/system.h"

namespace kovrel {

/// The answer to one request: /metrics read afresh, / a page linking to it,
/// 404 for any other path, 405 for a method other than GET or HEAD. With a
/// `recording`, /metrics adds its series.
HttpAnswer ExporterAnswer(const HttpRequestHead& request, Scraper& scraper,
                          bool cell_labels,
                          RecordingReader* recording = nullptr);

/// Serves until SIGINT or SIGTERM (exit 0); 2 for an address that is none,
/// 1 when it cannot listen. `recording`, when given, is read at each scrape.
int RunServe(const ServeOptions& options, CtlSystem& system,
             RecordedTotalsSource* recording = nullptr);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_SERVE_H_
