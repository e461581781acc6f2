#include "ctl/formats.h"

#include <cstddef>
#include <nlohmann/json.hpp>

#include "host/attachment.h"
#include "host/display.h"
#include "io/code_page.h"
#include "io/control_escapes.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

constexpr std::size_t NetworkModeOffset = offsetof(InterfaceBlock, NetworkMode);

/// How OpenMetrics names a number field.
struct Metric {
  std::size_t Offset;  // the field's
  const char* Name;    // unit last
  const char* Unit;    // or empty
  const char* Help;
};

const Metric Metrics[] = {
    {offsetof(InterfaceBlock, StructLength), "bramlink_struct_length_bytes",
     "bytes", "Length of the structure as the manager states it."},
    {offsetof(InterfaceBlock, StructVersion), "bramlink_struct_version", "",
     "Version of the structure."},
    {offsetof(InterfaceBlock, ProgramVersion), "bramlink_program_version", "",
     "Version of the manager, major times 256 plus minor."},
    {offsetof(InterfaceBlock, ProcessCounter), "bramlink_process_counter", "",
     "Counter kept by the manager."},
    {offsetof(InterfaceBlock, TotalVolumeKB), "bramlink_total_volume_kilobytes",
     "kilobytes", "Summed data volume."},
    {offsetof(InterfaceBlock, TotalOnlineMinutes),
     "bramlink_total_online_minutes", "minutes", "Summed time online."},
    {offsetof(InterfaceBlock, OnlineSeconds), "bramlink_online_seconds",
     "seconds", "Time online."},
    {offsetof(InterfaceBlock, OfflineSeconds), "bramlink_offline_seconds",
     "seconds", "Time offline."},
    {offsetof(InterfaceBlock, UpSpeed), "bramlink_up_speed_bytes_per_second",
     "bytes_per_second", "Upload rate."},
    {offsetof(InterfaceBlock, DownSpeed),
     "bramlink_down_speed_bytes_per_second", "bytes_per_second",
     "Download rate."},
    {offsetof(InterfaceBlock, NetworkMode), "bramlink_network_mode", "",
     "Radio mode code: 1 GPRS, 2 UMTS."},
    {offsetof(InterfaceBlock, SignalStrength), "bramlink_signal_strength", "",
     "Signal level as a raw value."},
    {offsetof(InterfaceBlock, SignalPercent), "bramlink_signal_percent",
     "percent", "Signal level in percent."},
    {offsetof(InterfaceBlock, SignalDbm), "bramlink_signal_dbm", "dbm",
     "Signal level in dBm."},
};

const Metric& MetricOf(const BlockField& field) {
  for (const Metric& metric : Metrics) {
    if (metric.Offset == field.Offset) return metric;
  }
  // Every number field of a snapshot has a metric: FormatsTest checks it.
  static const Metric none = {0, "bramlink_unnamed", "", ""};
  return none;
}

/// The field's name in lower case with an underscore before each inner
/// capital: "MiniMessage" is "mini_message".
std::string SnakeCase(const char* name) {
  std::string out;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c >= 'A' && *c <= 'Z') {
      if (c != name) out.push_back('_');
      out.push_back(static_cast<char>(*c - 'A' + 'a'));
    } else {
      out.push_back(*c);
    }
  }
  return out;
}

std::string NetworkModeNameOf(const Snapshot& snapshot) {
  return NetworkModeName(NetworkModeKindOf(
      static_cast<uint8_t>(snapshot.Number(NetworkModeOffset))));
}

std::string DecodedText(const Snapshot& snapshot, const BlockField& field) {
  return AnsiToUtf8(snapshot.Texts[FieldIndex(field)]);
}

/// A label value: backslash, quote and line feed escaped, nothing else.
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

using Json = nlohmann::ordered_json;

Json MappersJson(const std::vector<Mapper>& mappers) {
  Json list = Json::array();
  for (const Mapper& mapper : mappers) {
    list.push_back(
        {{"pid", mapper.Pid}, {"program", NameToUtf8(mapper.Program)}});
  }
  return list;
}

std::string MappersText(const std::vector<Mapper>& mappers) {
  if (mappers.empty()) return "none";
  std::string text;
  for (const Mapper& mapper : mappers) {
    if (!text.empty()) text += ", ";
    text += DecimalText(mapper.Pid) + " " + NameToUtf8(mapper.Program);
  }
  return text;
}

/// "key: value" and LF, the value escaped.
std::string Line(const char* key, const std::string& value) {
  return std::string(key) + ": " + EscapeControls(value) + "\n";
}

const char* const StructVersionName =
    FieldAt(offsetof(InterfaceBlock, StructVersion))->Name;
const char* const ProgramVersionName =
    FieldAt(offsetof(InterfaceBlock, ProgramVersion))->Name;

std::string ListText(const ListedInstance& listed, bool mappers_known) {
  const InstanceObject& object = listed.Object;
  const ObjectProbe& probe = listed.Probe;
  std::string text = Line("instance", NameToUtf8(object.Suffix)) +
                     Line("name", NameToUtf8(object.Name)) +
                     Line("scope", object.Global ? "global" : "local");
  std::string access = AccessModeName(probe.Mode);
  if (probe.Mode == AccessMode::None) {
    access += std::string(" (") + MappingOutcomeText(probe.Problem) + ")";
  }
  text += Line("access", access);
  text += Line("size", object.SizeKnown ? DecimalText(object.Size) : "unknown");
  if (probe.VersionsKnown) {
    text += Line(StructVersionName, DecimalText(probe.StructVersion));
    text += Line(ProgramVersionName, FormatVersionWord(probe.ProgramVersion));
  }
  if (!object.Owner.empty()) text += Line("owner", NameToUtf8(object.Owner));
  if (mappers_known) text += Line("mapped by", MappersText(listed.Mappers));
  return text;
}

Json ListJson(const ListedInstance& listed, bool mappers_known) {
  const InstanceObject& object = listed.Object;
  const ObjectProbe& probe = listed.Probe;
  Json entry;
  entry["instance"] = NameToUtf8(object.Suffix);
  entry["name"] = NameToUtf8(object.Name);
  entry["scope"] = object.Global ? "global" : "local";
  entry["access"] = AccessModeName(probe.Mode);
  if (probe.Mode == AccessMode::None) {
    entry["problem"] = MappingOutcomeText(probe.Problem);
  }
  entry["size"] = object.SizeKnown ? Json(object.Size) : Json();
  entry[StructVersionName] =
      probe.VersionsKnown ? Json(probe.StructVersion) : Json();
  entry[ProgramVersionName] =
      probe.VersionsKnown ? Json(probe.ProgramVersion) : Json();
  if (!object.Owner.empty()) entry["owner"] = NameToUtf8(object.Owner);
  if (mappers_known) entry["mappers"] = MappersJson(listed.Mappers);
  return entry;
}

}  // namespace

std::string FormatText(const StatRecord& record) {
  std::string out;
  auto line = [&out](const char* key, const std::string& value) {
    out.append(key).append(": ").append(EscapeControls(value)).push_back('\n');
  };
  line("instance", record.Instance);
  line("name", record.Name);
  line("access", record.Access);
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field)) continue;
    if (field.Kind == FieldKind::Text) {
      line(field.Name, DecodedText(record.Fields, field));
      continue;
    }
    line(field.Name, DecimalText(record.Fields.Numbers[FieldIndex(field)]));
    if (field.Offset == NetworkModeOffset) {
      line("NetworkModeName", NetworkModeNameOf(record.Fields));
    }
  }
  return out;
}

std::string FormatJson(const StatRecord& record) {
  Json object;
  object["instance"] = record.Instance;
  object["name"] = record.Name;
  object["access"] = record.Access;
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field)) continue;
    if (field.Kind == FieldKind::Text) {
      object[field.Name] = DecodedText(record.Fields, field);
      continue;
    }
    object[field.Name] = record.Fields.Numbers[FieldIndex(field)];
    if (field.Offset == NetworkModeOffset) {
      object["NetworkModeName"] = NetworkModeNameOf(record.Fields);
    }
  }
  return object.dump() + "\n";
}

std::string FormatOpenMetrics(const StatRecord& record) {
  // Every number is a gauge and the texts go into a gauge named *_info, so
  // that the same text is OpenMetrics and also the older text format that
  // the node exporter's textfile collector reads (which knows neither the
  // info type nor counters whose samples carry a _total suffix).
  const std::string suffix_label =
      "{suffix=\"" + LabelValue(record.Instance) + "\"";
  std::string out;
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field) || field.Kind == FieldKind::Text) continue;
    const Metric& metric = MetricOf(field);
    out.append("# HELP ").append(metric.Name).append(" ").append(metric.Help);
    out.append("\n# TYPE ").append(metric.Name).append(" gauge\n");
    if (metric.Unit[0] != '\0') {
      out.append("# UNIT ").append(metric.Name).append(" ");
      out.append(metric.Unit).push_back('\n');
    }
    out.append(metric.Name).append(suffix_label).append("} ");
    out.append(DecimalText(record.Fields.Numbers[FieldIndex(field)]))
        .push_back('\n');
  }
  out.append(
      "# HELP bramlink_info Texts of the block, as labels; the value is "
      "always 1.\n# TYPE bramlink_info gauge\nbramlink_info");
  out.append(suffix_label);
  out.append(",name=\"").append(LabelValue(record.Name));
  out.append("\",access=\"").append(record.Access);
  out.append("\",network_mode_name=\"")
      .append(NetworkModeNameOf(record.Fields));
  out.append("\",program_version=\"");
  out.append(FormatVersionWord(static_cast<uint16_t>(
      record.Fields.Number(offsetof(InterfaceBlock, ProgramVersion)))));
  out.push_back('"');
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field) || field.Kind != FieldKind::Text) continue;
    out.append(",").append(SnakeCase(field.Name)).append("=\"");
    out.append(LabelValue(DecodedText(record.Fields, field))).push_back('"');
  }
  out.append("} 1\n# EOF\n");
  return out;
}

std::string FormatCheckText(const CheckRecord& record) {
  std::string text = Line("instance", NameToUtf8(record.Suffix));
  for (std::size_t i = 0; i < record.Tries.size(); ++i) {
    const AttachTry& attempt = record.Tries[i];
    text += "try " + DecimalText(static_cast<int64_t>(i + 1)) + ": " +
            EscapeControls(NameToUtf8(attempt.ObjectName)) + " " +
            AccessModeName(attempt.Asked) + ": " +
            MappingOutcomeText(attempt.Outcome) + "\n";
  }
  text += std::string("access: ") + AccessModeName(record.Mode) + "\n";
  if (record.Mode != AccessMode::None) {
    text += Line("name", NameToUtf8(record.ObjectName));
    if (record.MappersKnown) {
      text += Line("mapped by", MappersText(record.Mappers));
    }
  }
  return text;
}

std::string FormatCheckJson(const CheckRecord& record) {
  Json object;
  object["instance"] = NameToUtf8(record.Suffix);
  Json list = Json::array();
  for (const AttachTry& attempt : record.Tries) {
    list.push_back({{"name", NameToUtf8(attempt.ObjectName)},
                    {"access", AccessModeName(attempt.Asked)},
                    {"outcome", MappingOutcomeText(attempt.Outcome)}});
  }
  object["tries"] = std::move(list);
  object["access"] = AccessModeName(record.Mode);
  object["name"] = record.Mode == AccessMode::None
                       ? Json()
                       : Json(NameToUtf8(record.ObjectName));
  if (record.MappersKnown && record.Mode != AccessMode::None) {
    object["mappers"] = MappersJson(record.Mappers);
  }
  return object.dump() + "\n";
}

std::string FormatListText(const std::vector<ListedInstance>& listed,
                           bool mappers_known) {
  std::string text;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (i > 0) text += "\n";
    text += ListText(listed[i], mappers_known);
  }
  return text;
}

std::string FormatListJson(const std::vector<ListedInstance>& listed,
                           bool mappers_known) {
  Json array = Json::array();
  for (const ListedInstance& entry : listed) {
    array.push_back(ListJson(entry, mappers_known));
  }
  return array.dump() + "\n";
}

}  // namespace kovrel
