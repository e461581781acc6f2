/*
 * Sums up each recorded instance for one moment: its current cycle's volume, quota and projection,
 * and how often cell, network and radio mode changed. The store is opened for the one call, and
 * calendar, cycle day and quota stay as given at construction.
 */
#include "ctl/record/recorded_totals_reader.h"

#include <utility>

#include "ctl/record/read_recording.h"
#include "ctl/record/usage_report.h"
#include "io/code_page.h"

namespace kovrel {

RecordedTotalsReader::RecordedTotalsReader(std::string file, int cycle_day,
                                           std::optional<std::int64_t> quota_kb,
                                           std::unique_ptr<Calendar> calendar)
    : file_(std::move(file)),
      cycle_day_(cycle_day),
      quota_kb_(quota_kb),
      calendar_(std::move(calendar)) {}

bool RecordedTotalsReader::Read(std::int64_t now,
                                std::vector<RecordedTotals>* totals,
                                std::string* error) {
  totals->clear();
  const bool read = ReadRecording(file_, error, [&](RecordStore& store) {
    for (const std::string& suffix : store.Instances()) {
      // The name comes from this same store's list, so its number is taken without a check.
      const std::int64_t id = *store.FindInstance(suffix);
      const CycleUsage cycle =
          CyclesOf(store, id, *calendar_, now, cycle_day_, 1, quota_kb_).back();
      const std::map<std::string, std::int64_t> counts = store.EventCounts(id);
      // A kind that never occurred has no entry and counts as 0.
      const auto count = [&counts](const char* kind) {
        const auto found = counts.find(kind);
        return found == counts.end() ? std::int64_t{0} : found->second;
      };
      RecordedTotals instance;
      // Converted for the caller only; the lookup above needs the system's spelling.
      instance.Instance = NameToUtf8(suffix);
      instance.CycleStart = calendar_->StartOf(cycle.Cycle.Start);
      instance.CycleVolumeKB = cycle.Total.VolumeKB;
      instance.QuotaKB = quota_kb_;
      instance.ProjectedKB = cycle.ProjectedKB;
      instance.CellChanges = count("cell");
      instance.NetworkChanges = count("network");
      instance.RadioModeChanges = count("radio_mode");
      totals->push_back(std::move(instance));
    }
  });
  // Drops the instances already added when a later one fails.
  if (!read) totals->clear();
  return read;
}

}  // namespace kovrel
