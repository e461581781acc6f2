// kovrelctl's command line: the subcommands, their options, the help texts
// and the exit codes they promise.
#ifndef KOVREL_CTL_CLI_H_
#define KOVREL_CTL_CLI_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/command_exchange.h"

namespace CLI {
class App;
}

namespace kovrel {

/// The same for every subcommand.
enum ExitCode {
  ExitSuccess = 0,
  ExitSystemError = 1,    // standard streams or the system
  ExitUsage = 2,          // bad command line, or a command Command can't carry
  ExitNoInstance = 3,     // no object under either name
  ExitAccessDenied = 4,   // the object exists, not with the access needed
  ExitUnusable = 5,       // smaller than the block, or gone while read
  ExitTimeout = 6,        // no reply in time
  ExitDatabaseBusy = 7,   // another recorder, or a lock held too long
  ExitDatabaseWrite = 8,  // the database cannot be written
  ExitDatabaseUnusable = 9,  // missing, damaged or of a newer schema
  ExitInterrupted = 130      // Ctrl+C
};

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

/// "2", "0.5", "1.2" as tenths (20, 5, 12); nothing for any other text.
std::optional<unsigned> ParseTenths(const std::string& text);

/// A subcommand whose library the dispatcher links: it adds its own options
/// to its parser, which is built only when argv[1] names it (or for the
/// overview).
struct ExternalSubcommand {
  const char* Name;
  const char* Summary;
  const char* Details;
  std::function<void(CLI::App*)> AddOptions;
};

struct ParsedCommandLine {
  bool Run = false;  // false: print Out and Err, exit with ExitCodeValue
  int ExitCodeValue = ExitSuccess;
  std::string Out;  // help or version text
  std::string Err;  // the usage error
  CtlOptions Options;
  std::string External;  // the ExternalSubcommand chosen, if any
};

ParsedCommandLine ParseCommandLine(
    int argc, const char* const* argv,
    const std::vector<ExternalSubcommand>& external = {});

}  // namespace kovrel

#endif  // KOVREL_CTL_CLI_H_
