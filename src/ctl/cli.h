// kovrelctl's command line: the subcommands, their options, the help texts
// and the exit codes they promise.
#ifndef KOVREL_CTL_CLI_H_
#define KOVREL_CTL_CLI_H_

#include <optional>
#include <string>

#include "ctl/exit_code.h"
#include "ctl/options.h"

namespace kovrel {

/// "2", "0.5", "1.2" as tenths (20, 5, 12); nothing for any other text.
std::optional<unsigned> ParseTenths(const std::string& text);

struct ParsedCommandLine {
  bool Run = false;  // false: print Out and Err, exit with ExitCodeValue
  int ExitCodeValue = ExitSuccess;
  std::string Out;  // help or version text
  std::string Err;  // the usage error
  CtlOptions Options;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace kovrel

#endif  // KOVREL_CTL_CLI_H_
