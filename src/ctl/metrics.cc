#include "ctl/metrics.h"

#include <cmath>
#include <cstddef>

#include "host/display.h"
#include "io/code_page.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

enum class FamilyType { Counter, Gauge, StateSet, Info };

/// How a field's raw number becomes the metric's base unit.
enum class MetricScale { Same, Thousand, Sixty, Hundredth };

/// Which readings a family has samples for.
enum class Shown { Always, Up, UpWithCellLabels };

class Exposer;

/// One family: its head, and how one reading's samples are written.
struct Family {
  const char* Name;  // a counter's samples add _total, an info's _info
  FamilyType Type;
  const char* Unit;  // the OpenMetrics unit, last in the name; or empty
  const char* Help;
  void (*Samples)(const Family& family, const StatRecord& reading,
                  const std::string& labels, Exposer& out);
  Shown When = Shown::Up;
  std::size_t Offset = 0;  // a field's family: offsetof(InterfaceBlock, ...)
  MetricScale Scale = MetricScale::Same;
};

/// The states of `bramlink_network_mode`, each a sample of 0 or 1.
constexpr NetworkModeKind ModeStates[] = {
    NetworkModeKind::Gprs, NetworkModeKind::Umts, NetworkModeKind::Unknown};

/// A label value: backslash, quote and line feed escaped, as both formats
/// want them.
std::string LabelValue(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out.append("\\n");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

/// Writes families one after the other; a family with no sample is left out
/// whole, since a lone HELP and TYPE is noise to every linter.
class Exposer {
 public:
  explicit Exposer(Exposition exposition) : exposition_(exposition) {}

  void Begin(const Family& family) {
    family_ = family;
    pending_head_ = true;
  }

  /// `labels` is the text between the braces.
  void Sample(const std::string& labels, const std::string& value) {
    if (pending_head_) WriteHead();
    out_.append(SampleName()).push_back('{');
    out_.append(labels).append("} ").append(value).push_back('\n');
  }

  std::string Finish() {
    if (exposition_ == Exposition::OpenMetrics) out_.append("# EOF\n");
    return std::move(out_);
  }

 private:
  std::string SampleName() const {
    switch (family_.Type) {
      case FamilyType::Counter:
        return std::string(family_.Name) + "_total";
      case FamilyType::Info:
        return std::string(family_.Name) + "_info";
      default:
        return family_.Name;
    }
  }

  void WriteHead() {
    pending_head_ = false;
    if (exposition_ == Exposition::Prometheus) {
      // The text format names a family by its samples and knows neither
      // units, state sets nor info.
      const std::string name = SampleName();
      const char* type =
          family_.Type == FamilyType::Counter ? "counter" : "gauge";
      out_.append("# HELP ").append(name).append(" ").append(family_.Help);
      out_.append("\n# TYPE ").append(name).append(" ").append(type);
      out_.push_back('\n');
      return;
    }
    static const char* const TypeNames[] = {"counter", "gauge", "stateset",
                                            "info"};
    out_.append("# TYPE ").append(family_.Name).append(" ");
    out_.append(TypeNames[static_cast<int>(family_.Type)]).push_back('\n');
    if (family_.Unit[0] != '\0') {
      out_.append("# UNIT ").append(family_.Name).append(" ");
      out_.append(family_.Unit).push_back('\n');
    }
    out_.append("# HELP ").append(family_.Name).append(" ");
    out_.append(family_.Help).push_back('\n');
  }

  Exposition exposition_;
  Family family_{};
  bool pending_head_ = false;
  std::string out_;
};

std::string SuffixLabel(const StatRecord& reading) {
  return "suffix=\"" + LabelValue(reading.Instance) + "\"";
}

std::string TextLabel(const char* label, const StatRecord& reading,
                      std::size_t field) {
  return std::string(",") + label + "=\"" +
         LabelValue(AnsiToUtf8(reading.Fields.Text(field))) + "\"";
}

NetworkModeKind ModeOf(const StatRecord& reading) {
  return NetworkModeKindOf(static_cast<uint8_t>(
      reading.Fields.Number(offsetof(InterfaceBlock, NetworkMode))));
}

/// Seconds with millisecond precision, in the C locale's notation whatever
/// the process's locale.
std::string SecondsText(double seconds) {
  return DecimalFractionText(std::llround(seconds * 1000.0), 3,
                             TrailingZeros::Keep);
}

/// The raw value in the metric's unit, as exact decimal text.
std::string ScaledValueText(int64_t raw, MetricScale scale) {
  switch (scale) {
    case MetricScale::Same:
      break;
    case MetricScale::Thousand:
      return DecimalText(raw * 1000);
    case MetricScale::Sixty:
      return DecimalText(raw * 60);
    case MetricScale::Hundredth:
      return DecimalFractionText(raw, 2, TrailingZeros::Drop);
  }
  return DecimalText(raw);
}

void UpSample(const Family&, const StatRecord& reading,
              const std::string& labels, Exposer& out) {
  out.Sample(labels, reading.Up ? "1" : "0");
}

void ConsistentSample(const Family&, const StatRecord& reading,
                      const std::string& labels, Exposer& out) {
  out.Sample(labels, reading.Consistent ? "1" : "0");
}

void HeartbeatSample(const Family&, const StatRecord& reading,
                     const std::string& labels, Exposer& out) {
  if (reading.HeartbeatAgeSeconds) {
    out.Sample(labels, SecondsText(*reading.HeartbeatAgeSeconds));
  }
}

void MappersSample(const Family&, const StatRecord& reading,
                   const std::string& labels, Exposer& out) {
  if (reading.Mappers) out.Sample(labels, DecimalText(*reading.Mappers));
}

void FieldSample(const Family& family, const StatRecord& reading,
                 const std::string& labels, Exposer& out) {
  out.Sample(labels, ScaledValueText(reading.Fields.Number(family.Offset),
                                     family.Scale));
}

void ModeSamples(const Family&, const StatRecord& reading,
                 const std::string& labels, Exposer& out) {
  for (NetworkModeKind state : ModeStates) {
    out.Sample(
        labels + ",bramlink_network_mode=\"" + NetworkModeName(state) + "\"",
        state == ModeOf(reading) ? "1" : "0");
  }
}

void VersionSample(const Family&, const StatRecord& reading,
                   const std::string& labels, Exposer& out) {
  out.Sample(labels + ",program_version=\"" +
                 FormatVersionWord(static_cast<uint16_t>(reading.Fields.Number(
                     offsetof(InterfaceBlock, ProgramVersion)))) +
                 "\",struct_version=\"" +
                 DecimalText(reading.Fields.Number(
                     offsetof(InterfaceBlock, StructVersion))) +
                 "\"",
             "1");
}

void NetworkSample(const Family&, const StatRecord& reading,
                   const std::string& labels, Exposer& out) {
  out.Sample(labels +
                 TextLabel("network_name", reading,
                           offsetof(InterfaceBlock, NetworkName)) +
                 TextLabel("plmn", reading, offsetof(InterfaceBlock, Plmn)) +
                 ",network_mode=\"" + NetworkModeName(ModeOf(reading)) + "\"",
             "1");
}

void CellSample(const Family&, const StatRecord& reading,
                const std::string& labels, Exposer& out) {
  out.Sample(
      labels + TextLabel("lac", reading, offsetof(InterfaceBlock, Lac)) +
          TextLabel("cell_id", reading, offsetof(InterfaceBlock, CellId)),
      "1");
}

using B = InterfaceBlock;
using F = FamilyType;

/// Every family, in the order written.
const Family Families[] = {
    {"bramlink_up", F::Gauge, "",
     "1 when the instance's block is attached and readable, else 0.", UpSample,
     Shown::Always},
    {"bramlink_block_consistent", F::Gauge, "",
     "1 when two reads of the block in a row agreed, 0 when the host wrote "
     "through every read.",
     ConsistentSample},
    {"bramlink_heartbeat_age_seconds", F::Gauge, "seconds",
     "Time since the heartbeat counter was last seen to change.",
     HeartbeatSample},
    {"bramlink_mappers", F::Gauge, "",
     "Other processes that map the block; 0 after the host died.",
     MappersSample},
    {"bramlink_heartbeats", F::Counter, "",
     "Heartbeats of the host: the process counter that a live host keeps "
     "counting.",
     FieldSample, Shown::Up, offsetof(B, ProcessCounter)},
    {"bramlink_transferred_bytes", F::Counter, "bytes",
     "Data carried over all connections (the host counts kBytes of 1000 "
     "bytes).",
     FieldSample, Shown::Up, offsetof(B, TotalVolumeKB), MetricScale::Thousand},
    {"bramlink_online_seconds", F::Counter, "seconds",
     "Time online over all connections (the host counts whole minutes).",
     FieldSample, Shown::Up, offsetof(B, TotalOnlineMinutes),
     MetricScale::Sixty},
    {"bramlink_online_duration_seconds", F::Gauge, "seconds",
     "How long the current connection has been online.", FieldSample, Shown::Up,
     offsetof(B, OnlineSeconds)},
    {"bramlink_offline_duration_seconds", F::Gauge, "seconds",
     "How long the host has been offline.", FieldSample, Shown::Up,
     offsetof(B, OfflineSeconds)},
    {"bramlink_upload_rate_bytes_per_second", F::Gauge, "bytes_per_second",
     "Current upload rate.", FieldSample, Shown::Up, offsetof(B, UpSpeed)},
    {"bramlink_download_rate_bytes_per_second", F::Gauge, "bytes_per_second",
     "Current download rate.", FieldSample, Shown::Up, offsetof(B, DownSpeed)},
    {"bramlink_signal_ratio", F::Gauge, "ratio", "Signal quality, 0 to 1.",
     FieldSample, Shown::Up, offsetof(B, SignalPercent),
     MetricScale::Hundredth},
    {"bramlink_signal_dbm", F::Gauge, "dbm", "Signal level in dBm.",
     FieldSample, Shown::Up, offsetof(B, SignalDbm)},
    {"bramlink_network_mode", F::StateSet, "",
     "The radio mode: the sample of the current one is 1.", ModeSamples},
    {"bramlink", F::Info, "", "Versions of the host and of its block.",
     VersionSample},
    {"bramlink_network", F::Info, "",
     "The network the host is registered with.", NetworkSample},
    {"bramlink_cell", F::Info, "", "The radio cell the host is attached to.",
     CellSample, Shown::UpWithCellLabels},
};

}  // namespace

std::string FormatMetrics(const std::vector<StatRecord>& readings,
                          Exposition exposition, bool cell_labels) {
  Exposer out(exposition);
  for (const Family& family : Families) {
    if (family.When == Shown::UpWithCellLabels && !cell_labels) continue;
    out.Begin(family);
    for (const StatRecord& reading : readings) {
      if (reading.Up || family.When == Shown::Always) {
        family.Samples(family, reading, SuffixLabel(reading), out);
      }
    }
  }
  return out.Finish();
}

}  // namespace kovrel
