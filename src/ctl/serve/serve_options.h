// What serve was asked to do, as its command line says.
#ifndef KOVREL_CTL_SERVE_SERVE_OPTIONS_H_
#define KOVREL_CTL_SERVE_SERVE_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ctl/serve/http_server.h"

namespace kovrel {

/// serve's address when --listen is not given: a port that no exporter in
/// the Prometheus default-port allocations holds.
constexpr const char* DefaultListenAddress = "127.0.0.1:19984";

struct ServeOptions {
  std::vector<std::string> Instances;         // none means every one listed
  std::string Listen = DefaultListenAddress;  // HOST:PORT
  bool CellLabels = false;                    // the cell's identity as a series
  std::string WebConfigFile;  // TLS and users; empty: plain HTTP, open to all
  HttpLimits Limits;     // --max-connections and --idle-timeout set two of them
  std::string Database;  // --db: the recording to add series from; or none
  int CycleDay = 1;      // the billing cycle's first day of the month
  std::optional<std::int64_t> QuotaKB;  // allowed per cycle, 1000 bytes
};

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_SERVE_OPTIONS_H_
