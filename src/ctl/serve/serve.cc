#include "ctl/serve/serve.h"

#include <chrono>
#include <vector>

#include "ctl/exit_code.h"
#include "ctl/metrics.h"
#include "ctl/serve/exposition.h"

namespace kovrel {
namespace {

constexpr const char* IndexPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
    "<title>kovrelctl serve</title></head>\n<body><h1>kovrelctl serve</h1>\n"
    "<p>The Bramlink block's metrics: <a href=\"metrics\">metrics</a></p>\n"
    "</body></html>\n";

}  // namespace

HttpAnswer ExporterAnswer(const HttpRequestHead& request, Scraper& scraper,
                          bool cell_labels) {
  HttpAnswer answer;
  const std::string path = request.Target.substr(0, request.Target.find('?'));
  if (path != "/" && path != "/metrics") {
    answer.Status = 404;
    return answer;
  }
  if (request.Method != "GET" && request.Method != "HEAD") {
    answer.Status = 405;
    answer.Allow = "GET, HEAD";
    return answer;
  }
  if (path == "/") {
    answer.ContentType = "text/html; charset=utf-8";
    answer.Body = IndexPage;
    return answer;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<StatRecord> records;
  std::string error;
  if (!scraper.ReadAll(&records, &error)) {
    // A failed scrape, which the collector shows, instead of an empty one.
    answer.Status = 503;
    answer.ContentType = "text/plain; charset=utf-8";
    answer.Body = "cannot list the instances: " + error + "\n";
    return answer;
  }
  const Exposition exposition = ExpositionForAccept(request.Accept);
  answer.ContentType = ExpositionContentType(exposition);
  ExporterSelf self;
  self.Version = KOVREL_VERSION;
  self.ScrapeSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  self.ScrapeErrors = scraper.errors();
  answer.Body = FormatMetrics(records, exposition, cell_labels, &self);
  return answer;
}

int RunServe(const ServeOptions& options, CtlSystem& system) {
  Scraper scraper(system, options.Instances);
  const HttpHandler handler = [&](const HttpRequestHead& request) {
    return ExporterAnswer(request, scraper, options.CellLabels);
  };
  std::string error;
  switch (ServeHttp(
      options.Listen, options.Limits, handler,
      [&system](const std::string& address) {
        Complain(system, "serving http://" + address + "/metrics");
      },
      &error)) {
    case ServeOutcome::Stopped:
      return ExitSuccess;
    case ServeOutcome::BadAddress:
      Complain(system, error);
      return ExitUsage;
    case ServeOutcome::CannotListen:
      Complain(system, error);
      return ExitSystemError;
  }
  return ExitSystemError;
}

}  // namespace kovrel
