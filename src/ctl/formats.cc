#include "ctl/formats.h"

#include <cstddef>
#include <nlohmann/json.hpp>

#include "host/attachment.h"
#include "host/display.h"
#include "io/ascii_case.h"
#include "io/code_page.h"
#include "io/control_escapes.h"
#include "io/number_text.h"
#include "io/rounding.h"
#include "io/system_error.h"

namespace kovrel {
namespace {

constexpr std::size_t NetworkModeOffset = offsetof(InterfaceBlock, NetworkMode);

std::string NetworkModeNameOf(const Snapshot& snapshot) {
  return NetworkModeName(NetworkModeKindOf(
      static_cast<uint8_t>(snapshot.Number(NetworkModeOffset))));
}

std::string DecodedText(const Snapshot& snapshot, const BlockField& field) {
  return AnsiToUtf8(snapshot.Texts[FieldIndex(field)]);
}

using Json = nlohmann::ordered_json;

Json MappersJson(const std::vector<Mapper>& mappers) {
  Json list = Json::array();
  for (const Mapper& mapper : mappers) {
    list.push_back(
        {{"pid", mapper.Pid}, {"program", ProgramNameText(mapper.Program)}});
  }
  return list;
}

/// The mappers seen; where some process could not be looked at, never
/// "none", which would say the host is gone.
std::string MappersText(const MapperList& mappers) {
  std::string text;
  for (const Mapper& mapper : mappers.Seen) {
    if (!text.empty()) text += ", ";
    text += DecimalText(mapper.Pid) + " " + ProgramNameText(mapper.Program);
  }
  if (mappers.Complete) return text.empty() ? "none" : text;
  const char* const hidden = "other users' processes cannot be looked at";
  return text.empty() ? std::string("unknown: ") + hidden
                      : text + "; maybe more: " + hidden;
}

void AddMappersJson(const MapperList& mappers, Json* object) {
  (*object)["mappers"] = MappersJson(mappers.Seen);
  (*object)["mappers_complete"] = mappers.Complete;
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
  text += Line("state", StateText(probe.State));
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
  entry["schema_version"] = JsonSchemaVersion;
  entry["instance"] = NameToUtf8(object.Suffix);
  entry["name"] = NameToUtf8(object.Name);
  entry["scope"] = object.Global ? "global" : "local";
  entry["access"] = AccessModeName(probe.Mode);
  if (probe.Mode == AccessMode::None) {
    entry["problem"] = MappingOutcomeText(probe.Problem);
  }
  entry["state"] = StateName(probe.State);
  entry["size"] = object.SizeKnown ? Json(object.Size) : Json();
  entry[JsonKey(StructVersionName)] =
      probe.VersionsKnown ? Json(probe.StructVersion) : Json();
  entry[JsonKey(ProgramVersionName)] =
      probe.VersionsKnown ? Json(probe.ProgramVersion) : Json();
  entry["program_version_text"] =
      probe.VersionsKnown ? Json(FormatVersionWord(probe.ProgramVersion))
                          : Json();
  if (!object.Owner.empty()) entry["owner"] = NameToUtf8(object.Owner);
  if (mappers_known) AddMappersJson(listed.Mappers, &entry);
  return entry;
}

}  // namespace

std::vector<StatLine> StatLines(const StatRecord& record) {
  std::vector<StatLine> lines;
  auto line = [&lines](const char* key, const std::string& value) {
    lines.push_back({key, value});
  };
  line("instance", record.Instance);
  if (!record.Up()) {
    line("block", StateText(record.State));
    return lines;
  }
  line("name", record.Name);
  line("access", record.Access);
  if (record.State != InstanceState::Up) line("state", StateText(record.State));
  if (record.MappersLooked) {
    line("host mappers",
         record.Mappers
             ? DecimalText(*record.Mappers)
             : "unknown: other users' processes cannot be looked at");
  }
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
  return lines;
}

std::string FormatText(const StatRecord& record) {
  std::string out;
  for (const StatLine& line : StatLines(record)) {
    out.append(line.Key).append(": ").append(EscapeControls(line.Value));
    out.push_back('\n');
  }
  return out;
}

std::vector<std::string> StatKeys() {
  StatRecord up;
  up.State = InstanceState::Up;
  std::vector<std::string> keys;
  for (const StatLine& line : StatLines(up)) keys.push_back(line.Key);
  return keys;
}

std::string StatKeyOf(const std::string& asked) {
  // Both spellings people have seen: the text's "SignalPercent" and the
  // JSON's "signal_percent", in any letter case.
  auto folded = [](const std::string& name) {
    std::string out;
    for (char c : name) {
      if (c == '_' || c == '-') continue;
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                         : c);
    }
    return out;
  };
  for (const std::string& key : StatKeys()) {
    if (folded(key) == folded(asked)) return key;
  }
  return "";
}

std::string FormatPicked(const StatRecord& record,
                         const std::vector<std::string>& keys) {
  const std::vector<StatLine> lines = StatLines(record);
  std::string out;
  for (const std::string& key : keys) {
    // A value the snapshot does not hold (the block is gone) is an empty
    // line, never a number that could pass for one.
    for (const StatLine& line : lines) {
      if (line.Key == key) out += EscapeControls(line.Value);
    }
    out.push_back('\n');
  }
  return out;
}

std::string JsonKey(const char* field_name) {
  std::string key;
  for (const char* c = field_name; *c; ++c) {
    const bool upper = *c >= 'A' && *c <= 'Z';
    // A word starts at a capital after a small letter or digit, or at the
    // last capital of a run that a small letter follows ("KBps").
    if (upper && c != field_name &&
        (!(c[-1] >= 'A' && c[-1] <= 'Z') || (c[1] >= 'a' && c[1] <= 'z'))) {
      key.push_back('_');
    }
    key.push_back(AsciiLower(*c));
  }
  return key;
}

std::string FormatJson(const StatRecord& record) {
  Json object;
  object["schema_version"] = JsonSchemaVersion;
  object["time"] = record.Time;
  object["instance"] = record.Instance;
  object["up"] = record.Up();
  object["state"] = StateName(record.State);
  if (!record.Up()) return object.dump() + "\n";
  object["name"] = record.Name;
  object["access"] = record.Access;
  object["consistent"] = record.Consistent;
  if (record.HeartbeatAgeSeconds) {
    // Milliseconds, as the metrics give it.
    object["heartbeat_age_seconds"] =
        RoundToWhole(*record.HeartbeatAgeSeconds * 1000.0) / 1000.0;
  }
  if (record.MappersLooked) {
    object["mapper_count_known"] = record.Mappers.has_value();
    if (record.Mappers) object["mapper_count"] = *record.Mappers;
  }
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field)) continue;
    const std::string key = JsonKey(field.Name);
    if (field.Kind == FieldKind::Text) {
      object[key] = DecodedText(record.Fields, field);
      continue;
    }
    const int64_t value = record.Fields.Numbers[FieldIndex(field)];
    object[key] = value;
    if (field.Offset == offsetof(InterfaceBlock, ProgramVersion)) {
      object["program_version_text"] =
          FormatVersionWord(static_cast<uint16_t>(value));
    } else if (field.Offset == NetworkModeOffset) {
      object["network_mode_name"] = NetworkModeNameOf(record.Fields);
    }
  }
  return object.dump() + "\n";
}

std::string FormatCheckText(const CheckRecord& record) {
  std::string text = Line("instance", NameToUtf8(record.Suffix));
  for (std::size_t i = 0; i < record.Tries.size(); ++i) {
    const AttachTry& attempt = record.Tries[i];
    text += "try " + DecimalText(static_cast<int64_t>(i + 1)) + ": " +
            EscapeControls(NameToUtf8(attempt.ObjectName)) + " " +
            AccessModeName(attempt.Asked) + ": " +
            EscapeControls(TryOutcomeText(attempt)) + "\n";
  }
  text += std::string("access: ") + AccessModeName(record.Mode) + "\n";
  text += Line("state", StateText(record.State));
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
  object["schema_version"] = JsonSchemaVersion;
  object["time"] = record.Time;
  object["instance"] = NameToUtf8(record.Suffix);
  Json list = Json::array();
  for (const AttachTry& attempt : record.Tries) {
    Json entry = {{"name", NameToUtf8(attempt.ObjectName)},
                  {"access", AccessModeName(attempt.Asked)},
                  {"outcome", MappingOutcomeText(attempt.Outcome)}};
    if (attempt.Outcome == MappingOutcome::SystemError) {
      entry["error"] = SystemErrorText(attempt.SystemError);
    }
    list.push_back(std::move(entry));
  }
  object["tries"] = std::move(list);
  object["access"] = AccessModeName(record.Mode);
  object["state"] = StateName(record.State);
  object["name"] = record.Mode == AccessMode::None
                       ? Json()
                       : Json(NameToUtf8(record.ObjectName));
  if (record.MappersKnown && record.Mode != AccessMode::None) {
    AddMappersJson(record.Mappers, &object);
  }
  return object.dump() + "\n";
}

std::string FormatListText(const ListedInstance& listed, bool mappers_known,
                           std::size_t index) {
  return (index > 0 ? "\n" : "") + ListText(listed, mappers_known);
}

std::string FormatListJson(const ListedInstance& listed, bool mappers_known,
                           std::size_t index) {
  return (index > 0 ? "," : "[") + ListJson(listed, mappers_known).dump();
}

std::string FormatListJsonEnd(std::size_t count) {
  return count > 0 ? "]\n" : "[]\n";
}

}  // namespace kovrel
