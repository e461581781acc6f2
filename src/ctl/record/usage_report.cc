/*
 * Sums stored days into billing cycles, projects the current cycle's volume to its end, and prints
 * a cycle as a text table or as one line of JSON. CyclesOf fills the CycleUsage values, and the
 * two formatters only read them. Both formats take the signal average from AverageDbm, which is
 * empty when no signal time was recorded; the text then shows "-" and the JSON null.
 */
#include "ctl/record/usage_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "ctl/formats.h"
#include "ctl/human_units.h"
#include "io/control_escapes.h"
#include "io/rounding.h"

namespace kovrel {
namespace {

using Json = nlohmann::ordered_json;

// Rounding after scaling by ten keeps one decimal: -71.26 becomes -712.6, then -713, then -71.3.
Json AverageJson(const IntervalUsage& usage) {
  const std::optional<double> average = AverageDbm(usage);
  return average ? Json(RoundToWhole(*average * 10) / 10) : Json();
}

Json BandsJson(const IntervalUsage& usage) {
  Json bands = Json::object();
  for (int band = 0; band < BandCount; ++band) {
    bands[BandName(static_cast<SignalBand>(band))] = usage.BandSeconds[band];
  }
  return bands;
}

// Used for the cycle's total and for its days, so both carry the same keys, in this order, since
// ordered_json keeps the order of insertion.
void PutUsage(Json& object, const IntervalUsage& usage) {
  object["volume_kb"] = usage.VolumeKB;
  object["online_seconds"] = usage.OnlineSeconds;
  object["covered_seconds"] = usage.CoveredSeconds;
  object["signal_average_dbm"] = AverageJson(usage);
  object["band_seconds"] = BandsJson(usage);
}

// Text that fills the width still gets one space, so neighbours never touch: at width 10 "Volume"
// gets four spaces, while ten bytes become eleven and push the rest of the row along. Width counts
// bytes, not characters.
std::string Column(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " "
                              : text + std::string(width - text.size(), ' ');
}

std::string SignalText(const IntervalUsage& usage) {
  const std::optional<double> average = AverageDbm(usage);
  if (!average) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f dBm", *average);
  return text;
}

/// The share of the signal's time in each band, in whole percent.
std::string BandsText(const IntervalUsage& usage) {
  if (usage.SignalSeconds <= 0) return "-";
  std::string text;
  for (int band = 0; band < BandCount; ++band) {
    char share[16];
    // Each share is rounded by itself, so a row need not add up to 100: three equal bands print
    // 33% each.
    std::snprintf(share, sizeof share, "%3.0f%%",
                  100.0 * static_cast<double>(usage.BandSeconds[band]) /
                      static_cast<double>(usage.SignalSeconds));
    text += (band == 0 ? "" : " ") + std::string(share);
  }
  return text;
}

std::string Row(const std::string& label, const IntervalUsage& usage) {
  return "  " + Column(label, 12) +
         Column(HumanVolumeKB(static_cast<std::uint64_t>(usage.VolumeKB)), 10) +
         Column(HumanDuration(static_cast<std::uint64_t>(usage.OnlineSeconds)),
                10) +
         Column(SignalText(usage), 9) + BandsText(usage) + "\n";
}

}  // namespace

std::optional<double> AverageDbm(const IntervalUsage& usage) {
  if (usage.SignalSeconds <= 0) return std::nullopt;
  // Dividing dBm-seconds by seconds weights each level by how long it lasted: -60 dBm for 60 s and
  // -90 dBm for 30 s give -6300 / 90 = -70.
  return static_cast<double>(usage.SignalDbmSeconds) /
         static_cast<double>(usage.SignalSeconds);
}

std::vector<CycleUsage> CyclesOf(RecordStore& store, std::int64_t instance,
                                 const Calendar& calendar, std::int64_t now,
                                 int cycle_day, unsigned cycles,
                                 std::optional<std::int64_t> quota_kb) {
  // The list starts with the cycle holding today and grows at the front, so the result runs from
  // oldest to current. Asking for 0 cycles still gives the current one.
  std::vector<BillingCycle> spans{CycleOf(calendar.DateOf(now), cycle_day)};
  while (spans.size() < cycles) {
    spans.insert(spans.begin(), PreviousCycle(spans.front(), cycle_day));
  }
  const auto recorded = store.TimeSpan(instance);
  std::vector<CycleUsage> result;
  for (const BillingCycle& span : spans) {
    CycleUsage cycle;
    cycle.Cycle = span;
    // Compares addresses, so the loop must go by reference; a copy of the span would never match.
    cycle.Current = &span == &spans.back();
    cycle.QuotaKB = quota_kb;
    cycle.Days =
        store.Days(instance, DateText(span.Start), DateText(span.Last));
    for (const UsageRow& day : cycle.Days) cycle.Total += day.Usage;
    if (cycle.Current && recorded) {
      // Last is inclusive, so the cycle ends where the following day starts. The pace is measured
      // from the later of the cycle's start and the first recorded time, so that time before the
      // recording does not dilute it.
      const std::int64_t end = calendar.StartOf(AddDays(span.Last, 1));
      const std::int64_t from =
          std::max(calendar.StartOf(span.Start), recorded->first);
      const std::int64_t elapsed = now - from;
      // Under an hour of data gives no projection, which also keeps the division away from zero.
      // With 3000 KB after 10 of 30 days the result is 3000 * 30 / 10 = 9000 KB.
      if (elapsed >= 3600 && end > now) {
        cycle.ProjectedKB = (RoundToInt64(
            static_cast<double>(cycle.Total.VolumeKB) *
            static_cast<double>(end - from) / static_cast<double>(elapsed)));
      }
    }
    result.push_back(std::move(cycle));
  }
  return result;
}

std::string FormatUsageText(const std::string& instance,
                            const CycleUsage& cycle) {
  std::string out = "Instance \"" + EscapeControls(instance) + "\", cycle " +
                    DateText(cycle.Cycle.Start) + " to " +
                    DateText(cycle.Cycle.Last) +
                    (cycle.Current ? " (current)" : "") + "\n";
  out += "  " + Column("Day", 12) + Column("Volume", 10) +
         Column("Online", 10) + Column("Signal", 9) +
         "excellent/good/fair/poor\n";
  for (const UsageRow& day : cycle.Days) out += Row(day.Day, day.Usage);
  out += Row("Cycle", cycle.Total);
  if (cycle.ProjectedKB) {
    out += "  Projected   " +
           HumanVolumeKB(static_cast<std::uint64_t>(*cycle.ProjectedKB)) +
           " by the end of " + DateText(cycle.Cycle.Last) + "\n";
  }
  if (cycle.QuotaKB) {
    char share[32];
    std::snprintf(share, sizeof share, "%.1f %%",
                  100.0 * static_cast<double>(cycle.Total.VolumeKB) /
                      static_cast<double>(*cycle.QuotaKB));
    out += "  Quota       " +
           HumanVolumeKB(static_cast<std::uint64_t>(*cycle.QuotaKB)) + ": " +
           share + " used";
    // A projection equal to the quota is not flagged, and past cycles have no projection to
    // compare.
    if (cycle.ProjectedKB && *cycle.ProjectedKB > *cycle.QuotaKB) {
      out += ", over it by the end at this pace";
    }
    out += "\n";
  }
  return out;
}

std::string FormatUsageJson(const std::string& instance,
                            const CycleUsage& cycle) {
  Json object;
  object["schema_version"] = JsonSchemaVersion;
  // Stored without EscapeControls, unlike in the text, because dump escapes control characters
  // itself.
  object["instance"] = instance;
  object["cycle_start"] = DateText(cycle.Cycle.Start);
  object["cycle_last"] = DateText(cycle.Cycle.Last);
  object["current"] = cycle.Current;
  PutUsage(object, cycle.Total);
  object["projected_volume_kb"] =
      cycle.ProjectedKB ? Json(*cycle.ProjectedKB) : Json();
  object["quota_kb"] = cycle.QuotaKB ? Json(*cycle.QuotaKB) : Json();
  // A fraction here, not a percentage: 250 KB of 1000 KB is 0.25, where the text says 25.0 %.
  // Without a quota the key stays, with null.
  object["quota_used"] = cycle.QuotaKB
                             ? Json(static_cast<double>(cycle.Total.VolumeKB) /
                                    static_cast<double>(*cycle.QuotaKB))
                             : Json();
  Json days = Json::array();
  for (const UsageRow& row : cycle.Days) {
    Json day;
    day["day"] = row.Day;
    PutUsage(day, row.Usage);
    days.push_back(day);
  }
  object["days"] = days;
  // Indent -1 keeps the object on one line. The replace handler puts U+FFFD for invalid UTF-8, on
  // which dump would otherwise throw.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kovrel
