// kovrelctl's command line: the subcommands, their options, the help texts
// and the exit codes they promise.
#ifndef KOVREL_CTL_CLI_H_
#define KOVREL_CTL_CLI_H_

#include <string>

#include "ctl/exit_code.h"
#include "ctl/subcommand_options.h"

namespace kovrel {

struct ParsedCommandLine {
  bool Run = false;  // false: print Out and Err, exit with ExitCodeValue
  int ExitCodeValue = ExitSuccess;
  std::string Out;            // help or version text
  std::string Err;            // the usage error
  SubcommandOptions Options;  // when Run
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace kovrel

#endif  // KOVREL_CTL_CLI_H_
