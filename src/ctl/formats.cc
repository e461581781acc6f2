#include "ctl/formats.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "host/display.h"
#include "io/code_page.h"
#include "io/number_text.h"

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

std::string FormatJson(const StatRecord& record) {
  nlohmann::ordered_json object;
  object["instance"] = record.Instance;
  object["name"] = record.Name;
  object["access"] = record.Access;
  for (std::size_t i = 0; i < NumberFieldCount; ++i) {
    object[NumberFields[i].Name] = record.Fields.Numbers[i];
    if (std::strcmp(NumberFields[i].Name, "NetworkMode") == 0) {
      object["NetworkModeName"] = NetworkModeNameOf(record.Fields);
    }
  }
  for (std::size_t i = 0; i < TextFieldCount; ++i) {
    object[TextFields[i].Name] = DecodedText(record.Fields, i);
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
  for (std::size_t i = 0; i < NumberFieldCount; ++i) {
    const NumberField& field = NumberFields[i];
    out.append("# HELP ").append(field.Metric).append(" ").append(field.Help);
    out.append("\n# TYPE ").append(field.Metric).append(" gauge\n");
    if (field.Unit[0] != '\0') {
      out.append("# UNIT ").append(field.Metric).append(" ");
      out.append(field.Unit).push_back('\n');
    }
    out.append(field.Metric).append(suffix_label).append("} ");
    out.append(DecimalText(record.Fields.Numbers[i])).push_back('\n');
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
  out.append(FormatVersionWord(
      static_cast<uint16_t>(record.Fields.Number("ProgramVersion"))));
  out.push_back('"');
  for (std::size_t i = 0; i < TextFieldCount; ++i) {
    out.append(",").append(TextFields[i].Label).append("=\"");
    out.append(LabelValue(DecodedText(record.Fields, i))).push_back('"');
  }
  out.append("} 1\n# EOF\n");
  return out;
}

}  // namespace kovrel
