#include "ctl/formats.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "ctl/metrics.h"
#include "io/number_text.h"
#include "testing/sample_block.h"
#include "testing/skip.h"

namespace kovrel {
namespace {

StatRecord SampleRecord() {
  InterfaceBlock block = SampleBlock();
  block.TotalVolumeKB = 4294967295u;
  block.UpSpeed = 1234567;
  block.SignalDbm = -71;
  SetText(block.NetworkName, "Caf\xe9 \x1b[2J\x80");
  SetText(block.Message, "a \"quoted\"\\path\nline");
  StatRecord record;
  record.Instance = "7";
  record.Name = "Global\\BRAMLINK_IO7";
  record.Access = "READ";
  record.State = InstanceState::Up;
  EXPECT_TRUE(ReadFields(BlockView(&block), &record.Fields));
  return record;
}

TEST(FormatsTest, TextIsOneFieldPerLineInRawUnits) {
  EXPECT_EQ(FormatText(SampleRecord()),
            "instance: 7\n"
            "name: Global\\BRAMLINK_IO7\n"
            "access: READ\n"
            "StructLength: 984\n"
            "StructVersion: 1\n"
            "ProgramVersion: 1029\n"
            "ProcessCounter: 4711\n"
            "TotalVolumeKB: 4294967295\n"
            "TotalOnlineMinutes: 98765\n"
            "OnlineSeconds: 3600\n"
            "OfflineSeconds: 42\n"
            "UpSpeed: 1234567\n"
            "DownSpeed: 456789\n"
            "NetworkMode: 2\n"
            "NetworkModeName: UMTS\n"
            "SignalStrength: 21\n"
            "SignalPercent: 68\n"
            "SignalDbm: -71\n"
            "NetworkName: Caf\xc3\xa9 \\x1b[2J\xe2\x82\xac\n"
            "Plmn: 26299\n"
            "Lac: 1A2B\n"
            "CellId: 3C4D\n"
            "Message: a \"quoted\"\\path\\nline\n"
            "MiniMessage: online\n"
            "ErrorMessage: \n");
}

TEST(FormatsTest, JsonIsOneLineOfSnakeCaseKeys) {
  StatRecord record = SampleRecord();
  record.Time = "2026-12-17T16:05:09.250Z";
  record.Consistent = false;
  record.HeartbeatAgeSeconds = 12.5;
  const std::string text = FormatJson(record);
  ASSERT_EQ(text.find('\n'), text.size() - 1);
  const auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version",
                                            "time",
                                            "instance",
                                            "up",
                                            "state",
                                            "name",
                                            "access",
                                            "consistent",
                                            "heartbeat_age_seconds",
                                            "struct_length",
                                            "struct_version",
                                            "program_version",
                                            "program_version_text",
                                            "process_counter",
                                            "total_volume_kb",
                                            "total_online_minutes",
                                            "online_seconds",
                                            "offline_seconds",
                                            "up_speed",
                                            "down_speed",
                                            "network_mode",
                                            "network_mode_name",
                                            "signal_strength",
                                            "signal_percent",
                                            "signal_dbm",
                                            "network_name",
                                            "plmn",
                                            "lac",
                                            "cell_id",
                                            "message",
                                            "mini_message",
                                            "error_message"}));
  EXPECT_EQ(json["schema_version"], JsonSchemaVersion);
  EXPECT_EQ(json["up"], true);
  EXPECT_EQ(json["consistent"], false);
  EXPECT_EQ(json["heartbeat_age_seconds"], 12.5);
  EXPECT_EQ(json["name"], "Global\\BRAMLINK_IO7");
  EXPECT_EQ(json["program_version"], 0x0405);
  EXPECT_EQ(json["program_version_text"], "4.5");
  EXPECT_EQ(json["total_volume_kb"], 4294967295u);
  EXPECT_EQ(json["signal_dbm"], -71);
  EXPECT_EQ(json["network_mode_name"], "UMTS");
  EXPECT_EQ(json["network_name"], "Caf\xc3\xa9 \x1b[2J\xe2\x82\xac");
  EXPECT_EQ(json["message"], "a \"quoted\"\\path\nline");
}

TEST(FormatsTest, EachNameShowsItsOwnField) {
  // Every field bytes of its own at its place, none a NUL: a name that
  // showed a neighbour's value, or a load of another width, shows here.
  InterfaceBlock block = {};
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&block);
  for (const BlockField& field : BlockFields) {
    const unsigned char tag = static_cast<unsigned char>(
        field.Kind == FieldKind::Text ? 'a' + FieldIndex(field)
                                      : 1 + FieldIndex(field));
    std::memset(bytes + field.Offset, tag, field.Width);
  }
  StatRecord record;
  record.State = InstanceState::Up;
  ASSERT_TRUE(ReadFields(BlockView(&block), &record.Fields));
  const auto json = nlohmann::json::parse(FormatJson(record));
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field)) continue;
    SCOPED_TRACE(field.Name);
    const unsigned char tag = bytes[field.Offset];
    if (field.Kind == FieldKind::Text) {
      EXPECT_EQ(json[JsonKey(field.Name)], std::string(field.Width, tag));
    } else {
      const int64_t repeated = field.Width == 4   ? 0x01010101
                               : field.Width == 2 ? 0x0101
                                                  : 1;
      EXPECT_EQ(json[JsonKey(field.Name)], tag * repeated);
    }
  }
}

TEST(FormatsTest, JsonOfAnInstanceNotUpSaysOnlyThatAndWhy) {
  StatRecord record;
  record.Instance = "7";
  record.Time = "2026-12-17T16:05:09.250Z";
  EXPECT_EQ(FormatJson(record),
            "{\"schema_version\":1,\"time\":\"2026-12-17T16:05:09.250Z\","
            "\"instance\":\"7\",\"up\":false,\"state\":\"absent\"}\n");
  record.State = InstanceState::AccessDenied;
  EXPECT_NE(
      FormatJson(record).find("\"up\":false,\"state\":\"access_denied\"}"),
      std::string::npos);
}

TEST(FormatsTest, JsonKeysSplitTheFieldNamesIntoWords) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {{"TotalVolumeKB", "total_volume_kb"},
               {"SignalDbm", "signal_dbm"},
               {"CellId", "cell_id"},
               {"Plmn", "plmn"},
               {"KBpsValue", "k_bps_value"},
               {"Counter2Value", "counter2_value"}};
  for (const auto& c : cases) EXPECT_EQ(JsonKey(c.name), c.key) << c.name;
}

TEST(FormatsTest, MetricsEscapeEveryLabelFromOutside) {
  // Quote, backslash and line feed in every label whose value comes from the
  // instance or the block; short enough for the 5-byte fields. The line feed
  // is shown as \n, whose backslash the format escapes in turn.
  StatRecord record = SampleRecord();
  record.Instance = record.Name = "\"\\\n";
  for (std::string& text : record.Fields.Texts) text = record.Instance;
  const std::string escaped = "=\"\\\"\\\\\\\\n\"";
  for (const Exposition exposition :
       {Exposition::Prometheus, Exposition::OpenMetrics}) {
    const std::string text = FormatMetrics({record}, exposition, true);
    for (const char* label : {"network_name", "plmn", "lac", "cell_id"}) {
      EXPECT_NE(text.find(std::string(label) + escaped), std::string::npos)
          << label;
    }
    // The suffix on every sample line.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line[0] == '#') continue;
      EXPECT_NE(line.find("{suffix" + escaped), std::string::npos) << line;
    }
  }
}

TEST(FormatsTest, ListAndCheckTextEscapeNamesFromOutside) {
  // Whoever creates an object chooses its name: one holding ESC and LF must
  // neither steer the terminal nor forge a line of its own.
  const std::string forged = "7\x1b[2J\ninstance: fake";
  ListedInstance listed;
  listed.Object = {
      "BRAMLINK_IO" + forged, forged, false, true, 984, "own\ter", {}};
  listed.Probe.Mode = AccessMode::Read;
  listed.Mappers.Seen = {{12, "sim\x1b]0;x\x07"}};
  listed.Mappers.Complete = true;
  CheckRecord check;
  check.Suffix = forged;
  check.Tries = {
      {"BRAMLINK_IO" + forged, AccessMode::Read, MappingOutcome::Granted}};
  check.Mode = AccessMode::Read;
  check.ObjectName = "BRAMLINK_IO" + forged;
  check.MappersKnown = true;
  check.Mappers = listed.Mappers;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {{"list", FormatListText(listed, true, 0)},
               {"check", FormatCheckText(check)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(c.text.find("instance: 7\\x1b[2J\\ninstance: fake\n"),
              std::string::npos)
        << c.text;
    std::istringstream lines(c.text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line.rfind("instance: fake", 0), 0u) << line;
      for (const char byte : line) {
        EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F)
            << line;
      }
    }
  }
}

TEST(FormatsTest, NoFormatFollowsTheLocale) {
  const StatRecord record = SampleRecord();
  const std::string text = FormatText(record);
  const std::string json = FormatJson(record);
  const std::string metrics =
      FormatMetrics({record}, Exposition::OpenMetrics, true);
  bool switched = false;
  for (const char* name :
       {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252"}) {
    if (std::setlocale(LC_ALL, name)) {
      switched = true;
      break;
    }
  }
  if (!switched) KOVREL_SKIP_UNLESS_CI("no German locale installed");
  EXPECT_EQ(FormatText(record), text);
  EXPECT_EQ(FormatJson(record), json);
  EXPECT_EQ(FormatMetrics({record}, Exposition::OpenMetrics, true), metrics);
  EXPECT_EQ(DecimalText(-1234567), "-1234567");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace kovrel
