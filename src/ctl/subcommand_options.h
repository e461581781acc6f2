// The options of the one subcommand a command line chose.
#ifndef KOVREL_CTL_SUBCOMMAND_OPTIONS_H_
#define KOVREL_CTL_SUBCOMMAND_OPTIONS_H_

#include <variant>

#include "ctl/options.h"
#include "ctl/record/record_cli.h"
#include "ctl/serve/serve_options.h"
#include "ctl/top/top_options.h"

namespace kovrel {

using SubcommandOptions =
    std::variant<ListOptions, StatOptions, SendOptions, CheckOptions,
                 TopOptions, ServeOptions, RecordOptions>;

}  // namespace kovrel

#endif  // KOVREL_CTL_SUBCOMMAND_OPTIONS_H_
