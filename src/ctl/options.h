// What each kovrelctl subcommand was asked to do, as its command line says.
#ifndef KOVREL_CTL_OPTIONS_H_
#define KOVREL_CTL_OPTIONS_H_

#include <string>
#include <vector>

#include "host/command_exchange.h"

namespace kovrel {

enum class Subcommand { List, Stat, Send, Check, Top, Serve };
enum class OutputFormat { Text, Json, OpenMetrics, Prometheus };

/// serve's address when --listen is not given: a port that no exporter in
/// the Prometheus default-port allocations holds.
constexpr const char* DefaultListenAddress = "127.0.0.1:19984";

struct CtlOptions {
  Subcommand Command = Subcommand::Stat;
  std::string Instance;  // untrimmed, as given
  OutputFormat Format = OutputFormat::Text;
  unsigned WatchTenths = 0;      // tenths of a second; 0: one snapshot
  unsigned Count = 0;            // 0: until interrupted
  unsigned TimeoutSeconds = 30;  // 0: no limit
  ReplyWait Wait = ReplyWait::ByPrefix;
  std::string CommandText;     // "-": one command per line of standard input
  double IntervalSeconds = 1;  // top: between two frames
  std::string OutputPath;      // stat: replace this file instead of printing
  bool CellLabels = false;     // metrics: the cell's identity as a series
  std::vector<std::string> Instances;  // serve: none means every one listed
  std::string Listen = DefaultListenAddress;  // serve: HOST:PORT
};

}  // namespace kovrel

#endif  // KOVREL_CTL_OPTIONS_H_
