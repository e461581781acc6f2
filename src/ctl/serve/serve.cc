/*
 * Turns one HTTP request into the exporter's answer, and sets up the run that serves such answers.
 * RunServe hands Serve to the service host; Serve reads the web configuration, builds the password
 * check, the scraper and the optional recording reader, then stays in ServeHttp until that
 * returns. Its handler checks the credentials first and calls ExporterAnswer after. The scraper
 * and the reader live as long as the run, so what they remember and count carries over from scrape
 * to scrape.
 */
#include "ctl/serve/serve.h"

#include <chrono>
#include <memory>
#include <vector>

#include "ctl/exit_code.h"
#include "ctl/metrics.h"
#include "ctl/serve/basic_auth.h"
#include "ctl/serve/exposition.h"
#include "ctl/serve/password_hashing.h"
#include "ctl/serve/service_host.h"
#include "ctl/serve/tls_and_users.h"
#include "ctl/serve/web_config.h"

namespace kovrel {
namespace {

constexpr const char* IndexPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
    "<title>kovrelctl serve</title></head>\n<body><h1>kovrelctl serve</h1>\n"
    "<p>The Bramlink block's metrics: <a href=\"metrics\">metrics</a></p>\n"
    "</body></html>\n";

}  // namespace

HttpAnswer ExporterAnswer(const HttpRequestHead& request, Scraper& scraper,
                          bool cell_labels, RecordingReader* recording) {
  HttpAnswer answer;
  // Without a '?' find gives npos and the whole target is kept; "/metrics?x=1" becomes "/metrics".
  const std::string path = request.Target.substr(0, request.Target.find('?'));
  // The path is judged before the method: PUT /nothing is 404, while POST /metrics is 405.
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
  // Taken before ReadAll, so that listing the instances counts towards the scrape's duration.
  const auto start = std::chrono::steady_clock::now();
  std::vector<StatRecord> records;
  std::string error;
  // False only when the listing failed and no instance is known; with one known the answer is 200
  // and the failure shows in errors().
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
  // Asked after ReadAll, so this scrape's own failures are in the count.
  self.ScrapeErrors = scraper.errors();
  if (recording != nullptr) {
    self.RecordingAsked = true;
    self.Recorded =
        recording->Read(std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
    // Asked after Read, so that a failure just now is counted in this answer.
    self.RecordingErrors = recording->errors();
  }
  answer.Body = FormatMetrics(records, exposition, cell_labels, &self);
  return answer;
}

namespace {

int Serve(const ServeOptions& options, CtlSystem& system,
          RecordedTotalsSource* recording) {
  WebConfig web;
  std::string error;
  if (!options.WebConfigFile.empty() &&
      !LoadWebConfig(options.WebConfigFile, &web, &error)) {
    Complain(system, error);
    return ExitSystemError;
  }
  if ((web.Tls.Enabled || !web.Users.empty()) &&
      !ServesTlsAndUsersHere(system)) {
    // No Complain here: the call has already said why.
    return ExitSystemError;
  }
  std::unique_ptr<PasswordHashing> hashing = SystemPasswordHashing();
  if (!web.Users.empty() && !hashing) {
    Complain(system, "--web.config.file " + options.WebConfigFile +
                         ": basic_auth_users: this Windows build cannot check "
                         "passwords (no bcrypt)");
    return ExitSystemError;
  }
  // The hashing is passed as a raw pointer; declared before auth, it is destroyed after it.
  BasicAuth auth(web.Users, hashing.get());
  Scraper scraper(system, options.Instances);
  std::unique_ptr<RecordingReader> reader;
  if (recording != nullptr) {
    reader = std::make_unique<RecordingReader>(
        *recording, [&system](const std::string& line) {
          Complain(system, "the recording: " + line);
        });
  }
  const HttpHandler handler = [&](const HttpRequestHead& request) {
    // Checked before any routing: a refused request gets 401 whatever its path, and starts no
    // scrape.
    if (!auth.Allows(request.Authorization, BasicAuth::Clock::now())) {
      HttpAnswer refused;
      refused.Status = 401;
      refused.WwwAuthenticate = BasicAuthChallenge;
      return refused;
    }
    return ExporterAnswer(request, scraper, options.CellLabels, reader.get());
  };
  switch (ServeHttp(
      options.Listen, options.Limits, web.Tls, handler,
      [&system](const std::string& url) {
        Complain(system, "serving " + url + "/metrics");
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
    case ServeOutcome::BadTls:
      Complain(system,
               "--web.config.file " + options.WebConfigFile + ": " + error);
      return ExitSystemError;
  }
  // Reached only for a value that is none of the enumerators above.
  return ExitSystemError;
}

}  // namespace

int RunServe(const ServeOptions& options, CtlSystem& system,
             RecordedTotalsSource* recording) {
  // Capturing by reference holds because serve has finished by the time this call returns.
  return RunAsServiceWhereStarted(
      system, [&] { return Serve(options, system, recording); });
}

}  // namespace kovrel
