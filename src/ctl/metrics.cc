#include "ctl/metrics.h"

#include <cmath>
#include <cstddef>

#include "host/display.h"
#include "io/ascii_case.h"
#include "io/blank_bytes.h"
#include "io/code_page.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

enum class FamilyType { Counter, Gauge, StateSet, Info };

struct Family {
  const char* Name;
  FamilyType Type;
  const char* Unit;
  const char* Help;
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

}  // namespace

const std::array<BlockMetric, BlockMetricCount> BlockMetrics = {{
    {offsetof(InterfaceBlock, ProcessCounter), "bramlink_heartbeats",
     MetricKind::Counter, MetricScale::Same, "",
     "Heartbeats of the host: the process counter that a live host keeps "
     "counting."},
    {offsetof(InterfaceBlock, TotalVolumeKB), "bramlink_transferred_bytes",
     MetricKind::Counter, MetricScale::Thousand, "bytes",
     "Data carried over all connections (the host counts kBytes of 1000 "
     "bytes)."},
    {offsetof(InterfaceBlock, TotalOnlineMinutes), "bramlink_online_seconds",
     MetricKind::Counter, MetricScale::Sixty, "seconds",
     "Time online over all connections (the host counts whole minutes)."},
    {offsetof(InterfaceBlock, OnlineSeconds),
     "bramlink_online_duration_seconds", MetricKind::Gauge, MetricScale::Same,
     "seconds", "How long the current connection has been online."},
    {offsetof(InterfaceBlock, OfflineSeconds),
     "bramlink_offline_duration_seconds", MetricKind::Gauge, MetricScale::Same,
     "seconds", "How long the host has been offline."},
    {offsetof(InterfaceBlock, UpSpeed), "bramlink_upload_rate_bytes_per_second",
     MetricKind::Gauge, MetricScale::Same, "bytes_per_second",
     "Current upload rate."},
    {offsetof(InterfaceBlock, DownSpeed),
     "bramlink_download_rate_bytes_per_second", MetricKind::Gauge,
     MetricScale::Same, "bytes_per_second", "Current download rate."},
    {offsetof(InterfaceBlock, SignalPercent), "bramlink_signal_ratio",
     MetricKind::Gauge, MetricScale::Hundredth, "ratio",
     "Signal quality, 0 to 1."},
    {offsetof(InterfaceBlock, SignalDbm), "bramlink_signal_dbm",
     MetricKind::Gauge, MetricScale::Same, "dbm", "Signal level in dBm."},
}};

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

std::string FormatMetrics(const std::vector<StatRecord>& readings,
                          Exposition exposition, bool cell_labels) {
  Exposer out(exposition);
  auto each_up = [&readings](auto&& write) {
    for (const StatRecord& reading : readings) {
      if (reading.Up) write(reading, SuffixLabel(reading));
    }
  };

  out.Begin({"bramlink_up", FamilyType::Gauge, "",
             "1 when the instance's block is attached and readable, else 0."});
  for (const StatRecord& reading : readings) {
    out.Sample(SuffixLabel(reading), reading.Up ? "1" : "0");
  }
  out.Begin({"bramlink_block_consistent", FamilyType::Gauge, "",
             "1 when two reads of the block in a row agreed, 0 when the host "
             "wrote through every read."});
  each_up([&](const StatRecord& reading, const std::string& labels) {
    out.Sample(labels, reading.Consistent ? "1" : "0");
  });
  out.Begin({"bramlink_heartbeat_age_seconds", FamilyType::Gauge, "seconds",
             "Time since the heartbeat counter was last seen to change."});
  each_up([&](const StatRecord& reading, const std::string& labels) {
    if (reading.HeartbeatAgeSeconds) {
      out.Sample(labels, SecondsText(*reading.HeartbeatAgeSeconds));
    }
  });
  out.Begin({"bramlink_mappers", FamilyType::Gauge, "",
             "Other processes that map the block; 0 after the host died."});
  each_up([&](const StatRecord& reading, const std::string& labels) {
    if (reading.Mappers) out.Sample(labels, DecimalText(*reading.Mappers));
  });
  for (const BlockMetric& metric : BlockMetrics) {
    out.Begin({metric.Name,
               metric.Kind == MetricKind::Counter ? FamilyType::Counter
                                                  : FamilyType::Gauge,
               metric.Unit, metric.Help});
    each_up([&](const StatRecord& reading, const std::string& labels) {
      out.Sample(labels, ScaledValueText(reading.Fields.Number(metric.Offset),
                                         metric.Scale));
    });
  }
  out.Begin({"bramlink_network_mode", FamilyType::StateSet, "",
             "The radio mode: the sample of the current one is 1."});
  each_up([&](const StatRecord& reading, const std::string& labels) {
    for (NetworkModeKind state : ModeStates) {
      out.Sample(
          labels + ",bramlink_network_mode=\"" + NetworkModeName(state) + "\"",
          state == ModeOf(reading) ? "1" : "0");
    }
  });
  out.Begin({"bramlink", FamilyType::Info, "",
             "Versions of the host and of its block."});
  each_up([&](const StatRecord& reading, const std::string& labels) {
    out.Sample(
        labels + ",program_version=\"" +
            FormatVersionWord(static_cast<uint16_t>(reading.Fields.Number(
                offsetof(InterfaceBlock, ProgramVersion)))) +
            "\",struct_version=\"" +
            DecimalText(reading.Fields.Number(
                offsetof(InterfaceBlock, StructVersion))) +
            "\"",
        "1");
  });
  out.Begin({"bramlink_network", FamilyType::Info, "",
             "The network the host is registered with."});
  each_up([&](const StatRecord& reading, const std::string& labels) {
    out.Sample(labels +
                   TextLabel("network_name", reading,
                             offsetof(InterfaceBlock, NetworkName)) +
                   TextLabel("plmn", reading, offsetof(InterfaceBlock, Plmn)) +
                   ",network_mode=\"" + NetworkModeName(ModeOf(reading)) + "\"",
               "1");
  });
  if (cell_labels) {
    out.Begin({"bramlink_cell", FamilyType::Info, "",
               "The radio cell the host is attached to."});
    each_up([&](const StatRecord& reading, const std::string& labels) {
      out.Sample(
          labels + TextLabel("lac", reading, offsetof(InterfaceBlock, Lac)) +
              TextLabel("cell_id", reading, offsetof(InterfaceBlock, CellId)),
          "1");
    });
  }
  return out.Finish();
}

const char* ExpositionContentType(Exposition exposition) {
  return exposition == Exposition::OpenMetrics
             ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
             : "text/plain; version=0.0.4; charset=utf-8";
}

Exposition ExpositionForAccept(const std::string& accept) {
  std::size_t start = 0;
  while (start <= accept.size()) {
    std::size_t end = accept.find(',', start);
    if (end == std::string::npos) end = accept.size();
    const std::string range = AsciiLowerCase(accept.substr(start, end - start));
    start = end + 1;
    std::size_t semicolon = range.find(';');
    if (TrimBlanks(range.substr(0, semicolon)) !=
        "application/openmetrics-text") {
      continue;
    }
    bool refused = false;
    while (semicolon != std::string::npos) {
      const std::size_t next = range.find(';', semicolon + 1);
      const std::string parameter =
          TrimBlanks(range.substr(semicolon + 1, next - semicolon - 1));
      if (parameter.rfind("q=", 0) == 0) {
        const std::string weight = parameter.substr(2);
        refused = weight.find_first_not_of("0.") == std::string::npos;
      }
      semicolon = next;
    }
    if (!refused) return Exposition::OpenMetrics;
  }
  return Exposition::Prometheus;
}

}  // namespace kovrel
