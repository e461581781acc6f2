#include "ctl/metrics.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "ctl/instance_state.h"
#include "host/display.h"
#include "io/code_page.h"
#include "io/control_escapes.h"
#include "io/number_text.h"
#include "io/rounding.h"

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

/// Printable ASCII other than backslash and quote: the same bytes in every
/// code page and as a label value, so it goes out as it is.
bool PlainLabelText(const std::string& text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E || c == '\\' || c == '"') return false;
  }
  return true;
}

/// A label value: control characters shown as escapes, as in every text
/// kovrelctl writes (so `curl /metrics` on a terminal moves nothing), then
/// backslash and quote escaped as both formats want them.
void AppendLabelValue(const std::string& utf8, std::string* out) {
  if (PlainLabelText(utf8)) {
    out->append(utf8);
    return;
  }
  for (char c : EscapeControls(utf8)) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
}

std::string LabelValue(const std::string& utf8) {
  std::string out;
  AppendLabelValue(utf8, &out);
  return out;
}

/// What a family writes the same at every scrape, made once: the name its
/// samples start with and its head in each exposition.
struct FamilyTexts {
  std::string SampleName;  // a counter's with _total, an info's with _info
  std::string Heads[2];    // by Exposition
};

FamilyTexts TextsOf(const Family& family) {
  FamilyTexts texts;
  texts.SampleName = family.Name;
  if (family.Type == FamilyType::Counter) texts.SampleName += "_total";
  if (family.Type == FamilyType::Info) texts.SampleName += "_info";
  // The text format names a family by its samples and knows neither units,
  // state sets nor info.
  std::string& text = texts.Heads[static_cast<int>(Exposition::Prometheus)];
  text.append("# HELP ").append(texts.SampleName).append(" ");
  text.append(family.Help).append("\n# TYPE ").append(texts.SampleName);
  text.append(family.Type == FamilyType::Counter ? " counter\n" : " gauge\n");
  static const char* const TypeNames[] = {"counter", "gauge", "stateset",
                                          "info"};
  std::string& open = texts.Heads[static_cast<int>(Exposition::OpenMetrics)];
  open.append("# TYPE ").append(family.Name).append(" ");
  open.append(TypeNames[static_cast<int>(family.Type)]).append("\n");
  if (family.Unit[0] != '\0') {
    open.append("# UNIT ").append(family.Name).append(" ");
    open.append(family.Unit).append("\n");
  }
  open.append("# HELP ").append(family.Name).append(" ");
  open.append(family.Help).append("\n");
  return texts;
}

const Family& HeadOf(const Family& family) { return family; }
template <class Entry>
const Family& HeadOf(const Entry& entry) {
  return entry.Head;
}

/// The texts of every family of `Table`, in its order.
template <const auto& Table>
const std::vector<FamilyTexts>& TableTexts() {
  static const std::vector<FamilyTexts> texts = [] {
    std::vector<FamilyTexts> made;
    for (const auto& entry : Table) made.push_back(TextsOf(HeadOf(entry)));
    return made;
  }();
  return texts;
}

/// Writes families one after the other; a family with no sample is left out
/// whole, since a lone HELP and TYPE is noise to every linter.
class Exposer {
 public:
  explicit Exposer(Exposition exposition) : exposition_(exposition) {}

  void Reserve(std::size_t bytes) { out_.reserve(bytes); }

  void Begin(const FamilyTexts& texts) {
    texts_ = &texts;
    pending_head_ = true;
  }

  /// One sample whose labels, the text between the braces, are `labels`
  /// one after the other (none, and no braces, when all are empty): written
  /// in place, no sample builds a text of its own.
  void Sample(std::initializer_list<std::string_view> labels,
              std::string_view value) {
    OpenSample();
    for (std::string_view part : labels) out_.append(part);
    CloseSample(value);
  }
  void Sample(std::string_view labels, std::string_view value) {
    Sample({labels}, value);
  }

  /// A sample written in steps, for labels whose values need escapes:
  /// OpenSample, then the labels in text(), then CloseSample.
  void OpenSample() {
    if (pending_head_) {
      pending_head_ = false;
      out_.append(texts_->Heads[static_cast<int>(exposition_)]);
    }
    out_.append(texts_->SampleName);
    labels_at_ = out_.size();
    out_.push_back('{');
  }
  std::string& text() { return out_; }
  void CloseSample(std::string_view value) {
    if (out_.size() == labels_at_ + 1) {
      out_.pop_back();  // no labels: no braces
    } else {
      out_.push_back('}');
    }
    out_.push_back(' ');
    out_.append(value).push_back('\n');
  }

  std::string Finish() {
    if (exposition_ == Exposition::OpenMetrics) out_.append("# EOF\n");
    return std::move(out_);
  }

 private:
  Exposition exposition_;
  const FamilyTexts* texts_ = nullptr;
  bool pending_head_ = false;
  std::size_t labels_at_ = 0;  // where the open sample's brace is
  std::string out_;
};

std::string SuffixLabel(const StatRecord& reading) {
  std::string label = "suffix=\"";
  AppendLabelValue(reading.Instance, &label);
  return label.append("\"");
}

/// ,LABEL="the text field at `field`, in UTF-8"
void AppendTextLabel(const char* label, const StatRecord& reading,
                     std::size_t field, std::string* out) {
  out->append(",").append(label).append("=\"");
  const std::string& text = reading.Fields.Text(field);
  AppendLabelValue(PlainLabelText(text) ? text : AnsiToUtf8(text), out);
  out->append("\"");
}

NetworkModeKind ModeOf(const StatRecord& reading) {
  return NetworkModeKindOf(static_cast<uint8_t>(
      reading.Fields.Number(offsetof(InterfaceBlock, NetworkMode))));
}

/// Seconds with `digits` decimals (milliseconds unless told), in the C
/// locale's notation whatever the process's locale.
std::string SecondsText(double seconds, int digits = 3) {
  long long unit = 1;
  for (int i = 0; i < digits; ++i) unit *= 10;
  return DecimalFractionText(RoundToInt64(seconds * static_cast<double>(unit)),
                             digits, TrailingZeros::Keep);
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
  out.Sample(labels, reading.Up() ? "1" : "0");
}

void StateSamples(const Family&, const StatRecord& reading,
                  const std::string& labels, Exposer& out) {
  for (InstanceState state : AllInstanceStates) {
    out.Sample({labels, ",bramlink_state=\"", StateName(state), "\""},
               state == reading.State ? "1" : "0");
  }
}

void ConnectedSample(const Family&, const StatRecord& reading,
                     const std::string& labels, Exposer& out) {
  out.Sample(labels, IsConnected(reading.Fields) ? "1" : "0");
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

void MappersAgeSample(const Family&, const StatRecord& reading,
                      const std::string& labels, Exposer& out) {
  if (reading.Mappers && reading.MappersAgeSeconds) {
    out.Sample(labels, SecondsText(*reading.MappersAgeSeconds));
  }
}

void FieldSample(const Family& family, const StatRecord& reading,
                 const std::string& labels, Exposer& out) {
  out.Sample(labels, ScaledValueText(reading.Fields.Number(family.Offset),
                                     family.Scale));
}

std::string ModeLabel(NetworkModeKind state) {
  return std::string(",bramlink_network_mode=\"") + NetworkModeName(state) +
         "\"";
}

void ModeSamples(const Family&, const StatRecord& reading,
                 const std::string& labels, Exposer& out) {
  static const std::string StateLabels[] = {ModeLabel(ModeStates[0]),
                                            ModeLabel(ModeStates[1]),
                                            ModeLabel(ModeStates[2])};
  const NetworkModeKind mode = ModeOf(reading);
  for (std::size_t i = 0; i < std::size(ModeStates); ++i) {
    out.Sample({labels, StateLabels[i]}, ModeStates[i] == mode ? "1" : "0");
  }
}

void VersionSample(const Family&, const StatRecord& reading,
                   const std::string& labels, Exposer& out) {
  out.Sample({labels, ",program_version=\"",
              FormatVersionWord(static_cast<uint16_t>(reading.Fields.Number(
                  offsetof(InterfaceBlock, ProgramVersion)))),
              "\",struct_version=\"",
              DecimalText(reading.Fields.Number(
                  offsetof(InterfaceBlock, StructVersion))),
              "\""},
             "1");
}

void NetworkSample(const Family&, const StatRecord& reading,
                   const std::string& labels, Exposer& out) {
  out.OpenSample();
  out.text().append(labels);
  AppendTextLabel("network_name", reading,
                  offsetof(InterfaceBlock, NetworkName), &out.text());
  AppendTextLabel("plmn", reading, offsetof(InterfaceBlock, Plmn), &out.text());
  out.CloseSample("1");
}

void CellSample(const Family&, const StatRecord& reading,
                const std::string& labels, Exposer& out) {
  out.OpenSample();
  out.text().append(labels);
  AppendTextLabel("lac", reading, offsetof(InterfaceBlock, Lac), &out.text());
  AppendTextLabel("cell_id", reading, offsetof(InterfaceBlock, CellId),
                  &out.text());
  out.CloseSample("1");
}

using B = InterfaceBlock;
using F = FamilyType;

/// Every family, in the order written.
const Family Families[] = {
    {"bramlink_up", F::Gauge, "",
     "1 when the instance's block is attached and readable, else 0 "
     "(bramlink_state tells why).",
     UpSample, Shown::Always},
    {"bramlink_state", F::StateSet, "",
     "What kovrelctl found under the instance's name: the sample of the "
     "current state is 1.",
     StateSamples, Shown::Always},
    {"bramlink_connected", F::Gauge, "",
     "1 while the host reports a connection (a radio mode or online time), "
     "else 0.",
     ConnectedSample},
    {"bramlink_block_consistent", F::Gauge, "",
     "1 when two reads of the block in a row agreed, 0 when the host wrote "
     "through every read.",
     ConsistentSample},
    {"bramlink_heartbeat_age_seconds", F::Gauge, "seconds",
     "Time since the heartbeat counter was last seen to change.",
     HeartbeatSample},
    {"bramlink_mappers", F::Gauge, "",
     "Processes other than Kovrel's own programs that map the block: 0 after "
     "the host died. Left out where some process could not be looked at.",
     MappersSample},
    {"bramlink_mappers_age_seconds", F::Gauge, "seconds",
     "How old bramlink_mappers is: the time since the look at the processes "
     "it comes from began.",
     MappersAgeSample},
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
     "How long the last connection has been down; 0 while online.", FieldSample,
     Shown::Up, offsetof(B, OfflineSeconds)},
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

/// The exporter's own families, each with its one sample.
struct OwnFamily {
  Family Head;  // Samples unused: one sample, not one per reading
  std::string (*Labels)(const ExporterSelf& self);
  std::string (*Value)(const ExporterSelf& self);
};

std::string NoLabels(const ExporterSelf&) { return ""; }

const OwnFamily OwnFamilies[] = {
    {{"kovrelctl_build", F::Info, "", "The version of kovrelctl serving.",
      nullptr},
     [](const ExporterSelf& self) {
       return "version=\"" + LabelValue(self.Version) + "\"";
     },
     [](const ExporterSelf&) { return std::string("1"); }},
    {{"kovrelctl_scrape_duration_seconds", F::Gauge, "seconds",
      "Time this scrape took to read every instance.", nullptr},
     NoLabels,
     // A scrape takes well under a millisecond.
     [](const ExporterSelf& self) {
       return SecondsText(self.ScrapeSeconds, 6);
     }},
    {{"kovrelctl_scrape_errors", F::Counter, "",
      "Readings that failed since serve started: the instances could not "
      "be listed, or a block went away while read.",
      nullptr},
     NoLabels,
     [](const ExporterSelf& self) {
       return DecimalText(static_cast<int64_t>(self.ScrapeErrors));
     }},
};

/// The recording's families, one sample per recorded instance.
struct RecordedFamily {
  Family Head;  // Samples unused
  void (*Samples)(const RecordedTotals& totals, const std::string& labels,
                  Exposer& out);
};

std::string Count(std::int64_t value) { return DecimalText(value); }

const RecordedFamily RecordedFamilies[] = {
    {{"bramlink_cycle_transferred_bytes", F::Gauge, "bytes",
      "Data carried in the current billing cycle, as the recorder counted "
      "it.",
      nullptr},
     [](const RecordedTotals& t, const std::string& labels, Exposer& out) {
       out.Sample(labels, DecimalText(t.CycleVolumeKB * 1000));
     }},
    {{"bramlink_cycle_start_timestamp_seconds", F::Gauge, "seconds",
      "When the current billing cycle began.", nullptr},
     [](const RecordedTotals& t, const std::string& labels, Exposer& out) {
       out.Sample(labels, DecimalText(t.CycleStart));
     }},
    {{"bramlink_quota_bytes", F::Gauge, "bytes",
      "Data allowed per billing cycle.", nullptr},
     [](const RecordedTotals& t, const std::string& labels, Exposer& out) {
       if (t.QuotaKB) out.Sample(labels, DecimalText(*t.QuotaKB * 1000));
     }},
    {{"bramlink_quota_used_ratio", F::Gauge, "ratio",
      "The billing cycle's data as a share of the quota: 1 is all of it.",
      nullptr},
     [](const RecordedTotals& t, const std::string& labels, Exposer& out) {
       if (!t.QuotaKB || *t.QuotaKB <= 0) return;
       const double ratio = static_cast<double>(t.CycleVolumeKB) /
                            static_cast<double>(*t.QuotaKB);
       out.Sample(labels, DecimalFractionText(RoundToInt64(ratio * 1e6), 6,
                                              TrailingZeros::Drop));
     }},
    {{"bramlink_cell_changes", F::Counter, "",
      "Changes of the radio cell (LAC or cell id) the recorder saw.", nullptr},
     [](const RecordedTotals& t, const std::string& labels, Exposer& out) {
       out.Sample(labels, Count(t.CellChanges));
     }},
    {{"bramlink_network_changes", F::Counter, "",
      "Changes of the network (name or PLMN) the recorder saw.", nullptr},
     [](const RecordedTotals& t, const std::string& labels, Exposer& out) {
       out.Sample(labels, Count(t.NetworkChanges));
     }},
    {{"bramlink_radio_mode_changes", F::Counter, "",
      "Changes of the radio mode the recorder saw.", nullptr},
     [](const RecordedTotals& t, const std::string& labels, Exposer& out) {
       out.Sample(labels, Count(t.RadioModeChanges));
     }},
};

/// Whether the recording could be read, and how often it could not.
const Family RecordingFamilies[] = {
    {"kovrelctl_recording_readable", F::Gauge, "",
     "1 when this scrape could read the recording, else 0.", nullptr},
    {"kovrelctl_recording_errors", F::Counter, "",
     "Reads of the recording that failed since serve started: a missing, "
     "locked or damaged database.",
     nullptr},
};

void WriteRecording(const ExporterSelf& self, Exposer& out) {
  if (self.Recorded != nullptr) {
    const auto& texts = TableTexts<RecordedFamilies>();
    for (std::size_t f = 0; f < std::size(RecordedFamilies); ++f) {
      out.Begin(texts[f]);
      for (const RecordedTotals& totals : *self.Recorded) {
        RecordedFamilies[f].Samples(
            totals, "suffix=\"" + LabelValue(totals.Instance) + "\"", out);
      }
    }
  }
  const auto& texts = TableTexts<RecordingFamilies>();
  out.Begin(texts[0]);
  out.Sample("", self.Recorded != nullptr ? "1" : "0");
  out.Begin(texts[1]);
  out.Sample("", DecimalText(static_cast<int64_t>(self.RecordingErrors)));
}

}  // namespace

std::string FormatMetrics(const std::vector<StatRecord>& readings,
                          Exposition exposition, bool cell_labels,
                          const ExporterSelf* self) {
  Exposer out(exposition);
  // About what the families' heads and one instance that is up take, so
  // the text grows once at most.
  out.Reserve(3072 + readings.size() * 2048);
  std::vector<std::string> suffixes;
  suffixes.reserve(readings.size());
  for (const StatRecord& reading : readings) {
    suffixes.push_back(SuffixLabel(reading));
  }
  const auto& texts = TableTexts<Families>();
  for (std::size_t f = 0; f < std::size(Families); ++f) {
    const Family& family = Families[f];
    if (family.When == Shown::UpWithCellLabels && !cell_labels) continue;
    out.Begin(texts[f]);
    for (std::size_t i = 0; i < readings.size(); ++i) {
      if (readings[i].Up() || family.When == Shown::Always) {
        family.Samples(family, readings[i], suffixes[i], out);
      }
    }
  }
  if (self != nullptr) {
    const auto& own = TableTexts<OwnFamilies>();
    for (std::size_t f = 0; f < std::size(OwnFamilies); ++f) {
      out.Begin(own[f]);
      out.Sample(OwnFamilies[f].Labels(*self), OwnFamilies[f].Value(*self));
    }
    if (self->RecordingAsked) WriteRecording(*self, out);
  }
  return out.Finish();
}

}  // namespace kovrel
