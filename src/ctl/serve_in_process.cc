// serve in this process: the program that holds the HTTP stack.
#include "ctl/record/recorded_totals_reader.h"
#include "ctl/serve/serve.h"
#include "ctl/serve_runner.h"

namespace kovrel {

int RunServeCommand(const ServeOptions& options, CtlSystem& system) {
  if (options.Database.empty()) return RunServe(options, system);
  RecordedTotalsReader recording(options.Database, options.CycleDay,
                                 options.QuotaKB, LocalCalendar());
  return RunServe(options, system, &recording);
}

}  // namespace kovrel
