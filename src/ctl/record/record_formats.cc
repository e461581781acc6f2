/*
 * Turns stored events and looks into finished lines, each ending in its own line break. Text lines
 * for events show local time; CSV and JSON use UTC. The CSV header and rows walk BlockFields with
 * the same InSnapshot test, which keeps cells under their names; JSON output is built in key order
 * and goes through Dumped.
 */
#include "ctl/record/record_formats.h"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "ctl/formats.h"
#include "ctl/record/local_time.h"
#include "ctl/utc_time.h"
#include "host/field_table.h"
#include "io/code_page.h"
#include "io/control_escapes.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 keeps the object on one line, and false leaves UTF-8 unescaped. With `replace`,
// invalid UTF-8 becomes U+FFFD where the default would throw.
std::string Dumped(const Json& object) {
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

/// A CSV cell: quoted when it holds a separator, a quote or a line end.
std::string CsvCell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // A quote inside the cell is doubled: a"b becomes "a""b".
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return quoted + "\"";
}

}  // namespace

std::string LocalTimeText(std::int64_t time) {
  std::tm local{};
  // A time the local conversion cannot handle is shown in UTC instead of failing.
  if (!ToLocalTime(static_cast<std::time_t>(time), &local)) {
    return UtcTimeText(time);
  }
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string UtcTimeText(std::int64_t time) {
  return Rfc3339Utc(
      std::chrono::system_clock::time_point(std::chrono::seconds(time)));
}

std::string FormatEventText(const StoredEvent& stored) {
  const LinkEvent& event = stored.Event;
  std::string line = LocalTimeText(event.Time) + "  \"" +
                     EscapeControls(NameToUtf8(stored.Instance)) + "\"  " +
                     event.Kind;
  // One filled side is enough for the arrow; the other is then left blank.
  if (!event.Before.empty() || !event.After.empty()) {
    line += ": " + EscapeControls(event.Before) + " -> " +
            EscapeControls(event.After);
  }
  return line + "\n";
}

// Unlike the text line, before and after are present even when empty, and control characters are
// left to the JSON library to escape.
std::string FormatEventJson(const StoredEvent& stored) {
  Json object;
  object["schema_version"] = JsonSchemaVersion;
  object["time"] = UtcTimeText(stored.Event.Time);
  object["instance"] = NameToUtf8(stored.Instance);
  object["event"] = stored.Event.Kind;
  object["before"] = stored.Event.Before;
  object["after"] = stored.Event.After;
  return Dumped(object);
}

std::string HistoryCsvHeader() {
  std::string header = "time,instance,state,consistent";
  for (const BlockField& field : BlockFields) {
    if (InSnapshot(field)) header += "," + JsonKey(field.Name);
  }
  return header + "\n";
}

std::string FormatLookCsv(const std::string& instance, const Sample& look) {
  std::string line =
      UtcTimeText(look.Time) + "," + CsvCell(NameToUtf8(instance)) + "," +
      StateName(look.State) + "," +
      (HasFields(look.State) ? (look.Consistent ? "1" : "0") : "");
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field)) continue;
    line += ",";
    // The comma is already written, so a look without fields still has every column: with three
    // snapshot fields its row ends in three empty cells.
    if (!HasFields(look.State)) continue;
    const std::size_t i = FieldIndex(field);
    line += field.Kind == FieldKind::Text
                ? CsvCell(AnsiToUtf8(look.Fields.Texts[i]))
                : DecimalText(look.Fields.Numbers[i]);
  }
  return line + "\n";
}

std::string FormatLookJson(const std::string& instance, const Sample& look) {
  Json object;
  object["schema_version"] = JsonSchemaVersion;
  object["time"] = UtcTimeText(look.Time);
  object["instance"] = NameToUtf8(instance);
  object["state"] = StateName(look.State);
  // Without fields the keys are left out altogether, `consistent` included, rather than set to
  // null.
  if (HasFields(look.State)) {
    object["consistent"] = look.Consistent;
    for (const BlockField& field : BlockFields) {
      if (!InSnapshot(field)) continue;
      const std::size_t i = FieldIndex(field);
      if (field.Kind == FieldKind::Text) {
        object[JsonKey(field.Name)] = AnsiToUtf8(look.Fields.Texts[i]);
      } else {
        object[JsonKey(field.Name)] = look.Fields.Numbers[i];
      }
    }
  }
  return Dumped(object);
}

}  // namespace kovrel
