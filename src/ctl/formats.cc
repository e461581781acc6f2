#include "ctl/formats.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "console/number_text.h"
#include "ctl/ansi_text.h"
#include "host/display.h"

namespace kovrel {
namespace {

constexpr char HexDigits[] = "0123456789abcdef";

void AppendHexEscape(char prefix, const char* digits_prefix, unsigned value,
                     std::string* out) {
  out->push_back('\\');
  out->push_back(prefix);
  out->append(digits_prefix);
  out->push_back(HexDigits[(value >> 4) & 0xF]);
  out->push_back(HexDigits[value & 0xF]);
}

std::string NetworkModeNameOf(const Snapshot& snapshot) {
  return NetworkModeName(
      NetworkModeKindOf(static_cast<uint8_t>(snapshot.Number("NetworkMode"))));
}

std::string DecodedText(const Snapshot& snapshot, std::size_t index) {
  return AnsiToUtf8(snapshot.Texts[index]);
}

}  // namespace

std::string EscapeControls(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '\n') {
      out.append("\\n");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c < 0x20 || c == 0x7F) {
      AppendHexEscape('x', "", c, &out);
    } else if (c == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) < 0xA0 &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80) {
      // U+0080-U+009F: C1 controls, CSI among them.
      AppendHexEscape('u', "00", static_cast<unsigned char>(utf8[++i]), &out);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string FormatText(const StatRecord& record) {
  std::string out;
  auto line = [&out](const char* key, const std::string& value) {
    out.append(key).append(": ").append(EscapeControls(value)).push_back('\n');
  };
  line("instance", record.Instance);
  line("name", record.Name);
  line("access", record.Access);
  for (std::size_t i = 0; i < NumberFieldCount; ++i) {
    line(NumberFields[i].Name, DecimalText(record.Fields.Numbers[i]));
    if (std::strcmp(NumberFields[i].Name, "NetworkMode") == 0) {
      line("NetworkModeName", NetworkModeNameOf(record.Fields));
    }
  }
  for (std::size_t i = 0; i < TextFieldCount; ++i) {
    line(TextFields[i].Name, DecodedText(record.Fields, i));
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
    key.push_back(upper ? static_cast<char>(*c - 'A' + 'a') : *c);
  }
  return key;
}

std::string FormatJson(const StatRecord& record) {
  nlohmann::ordered_json object;
  object["schema_version"] = JsonSchemaVersion;
  object["time"] = record.Time;
  object["instance"] = record.Instance;
  object["up"] = record.Up;
  if (!record.Up) return object.dump() + "\n";
  object["name"] = record.Name;
  object["access"] = record.Access;
  object["consistent"] = record.Consistent;
  if (record.HeartbeatAgeSeconds) {
    // Milliseconds, as the metrics give it.
    object["heartbeat_age_seconds"] =
        std::round(*record.HeartbeatAgeSeconds * 1000.0) / 1000.0;
  }
  if (record.Mappers) object["mapper_count"] = *record.Mappers;
  for (std::size_t i = 0; i < NumberFieldCount; ++i) {
    const std::string key = JsonKey(NumberFields[i].Name);
    object[key] = record.Fields.Numbers[i];
    if (key == "program_version") {
      object["program_version_text"] =
          FormatVersionWord(static_cast<uint16_t>(record.Fields.Numbers[i]));
    } else if (key == "network_mode") {
      object["network_mode_name"] = NetworkModeNameOf(record.Fields);
    }
  }
  for (std::size_t i = 0; i < TextFieldCount; ++i) {
    object[JsonKey(TextFields[i].Name)] = DecodedText(record.Fields, i);
  }
  return object.dump() + "\n";
}

}  // namespace kovrel
