// What list, stat, send and check were asked to do, as their command lines
// say; serve's and top's options live with them.
#ifndef KOVREL_CTL_OPTIONS_H_
#define KOVREL_CTL_OPTIONS_H_

#include <chrono>
#include <string>
#include <vector>

#include "ctl/reply_limit.h"
#include "host/reply_wait.h"

namespace kovrel {

enum class OutputFormat { Text, Json, OpenMetrics, Prometheus };

struct ListOptions {
  OutputFormat Format = OutputFormat::Text;
};

struct StatOptions {
  std::string Instance;  // as given; trimmed and resolved before a run
  OutputFormat Format = OutputFormat::Text;
  std::chrono::milliseconds Watch{0};  // 0: one snapshot
  unsigned Count = 0;                  // 0: until interrupted
  std::string OutputPath;              // replace this file instead of printing
  bool CellLabels = false;          // metrics: the cell's identity as a series
  std::vector<std::string> Picked;  // --get: these keys' values alone
  bool Mappers = false;  // count the host's mappers: a look at every process
};

struct SendOptions {
  std::string Instance;  // as given; trimmed and resolved before a run
  std::chrono::milliseconds Timeout = DefaultReplyLimit;  // 0: no limit
  ReplyWait Wait = ReplyWait::ByPrefix;
  std::string CommandText;  // "-": one command per line of standard input
};

struct CheckOptions {
  std::string Instance;  // as given; trimmed and resolved before a run
  OutputFormat Format = OutputFormat::Text;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_OPTIONS_H_
