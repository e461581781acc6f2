/*
 * Runs a parsed subcommand by visiting its option variant twice: the first visitor rewrites the
 * instance suffixes in a private copy of the options, the second picks the function to run by
 * option type and hands back its exit code. Both visitors hold only a reference to the caller's
 * CtlSystem, so fakes put there reach every subcommand.
 */
#include "ctl/commands.h"

#include "ctl/attach_report.h"
#include "ctl/check_command.h"
#include "ctl/list_command.h"
#include "ctl/record/record_commands.h"
#include "ctl/record/recorded_samples_reader.h"
#include "ctl/record/recorded_totals_reader.h"
#include "ctl/send_command.h"
#include "ctl/serve_runner.h"
#include "ctl/stat_command.h"
#include "ctl/top/top.h"

namespace kovrel {
namespace {

struct Dispatch {
  CtlSystem& System;
  int operator()(const ListOptions& options) const {
    return RunList(options, System);
  }
  int operator()(const StatOptions& options) const {
    return RunStat(options, System);
  }
  int operator()(const SendOptions& options) const {
    return RunSend(options, System);
  }
  int operator()(const CheckOptions& options) const {
    return RunCheck(options, System);
  }
  int operator()(const TopOptions& options) const {
    // With no database, top runs on the system alone. Otherwise both readers live in this frame,
    // so they outlast the RunTop call that gets their addresses.
    if (options.Database.empty()) return RunTop(options, System);
    RecordedTotalsReader recording(options.Database, options.CycleDay,
                                   options.QuotaKB, LocalCalendar());
    RecordedSamplesReader samples(options.Database);
    return RunTop(options, System, &recording, &samples);
  }
  int operator()(const ServeOptions& options) const {
    return RunServeCommand(options, System);
  }
  int operator()(const RecordOptions& options) const {
    return RunRecordSubcommand(options, System);
  }
};

/// Every -i turned into what it stands for, here once for all subcommands.
struct ResolveInstances {
  CtlSystem& System;
  void operator()(ListOptions&) const {}
  void operator()(RecordOptions& options) const {
    for (std::string& suffix : options.Instances) {
      suffix = InstanceSuffix(System, suffix);
    }
    if (options.Instance) {
      options.Instance = InstanceSuffix(System, *options.Instance);
    }
  }
  void operator()(ServeOptions& options) const {
    for (std::string& suffix : options.Instances) {
      suffix = InstanceSuffix(System, suffix);
    }
  }
  // Takes the option types without an overload above; one that has no Instance member fails to
  // compile here.
  template <typename Options>
  void operator()(Options& options) const {
    options.Instance = InstanceSuffix(System, options.Instance);
  }
};

}  // namespace

int RunCtl(const SubcommandOptions& given, CtlSystem& system) {
  SubcommandOptions options = given;
  // Has to precede the dispatch, which passes these options on as they stand.
  std::visit(ResolveInstances{system}, options);
  return std::visit(Dispatch{system}, options);
}

}  // namespace kovrel
