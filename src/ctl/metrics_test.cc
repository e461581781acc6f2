/*
 * Exercises FormatMetrics through its text alone: readings are built by hand, formatted in one or
 * both expositions and searched for exact lines or for names that must be missing. UpRecord
 * supplies the common reading that is up, and tests alter a copy of it to reach one edge. Between
 * them they pin scaling, label escaping, the grouping of samples by family, and the rule that an
 * unknown value gives no sample instead of a zero. Expected strings often end in a line feed, so
 * that a longer number cannot pass as a match.
 */
#include "ctl/metrics.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kovrel {
namespace {

// A reading that is up, its fields read from a local block through ReadFields and its state,
// heartbeat age and mappers set by hand. Several tests spell out the values chosen here, so
// changing one changes their expected text.
StatRecord UpRecord(const std::string& suffix) {
  InterfaceBlock block = {};
  block.StructVersion = 1;
  // High byte 4 and low byte 0x0A, that is 10 in decimal: the label reads 4.10.
  block.ProgramVersion = 0x040A;
  block.ProcessCounter = 42;
  // The largest 32-bit value: times 1000 it is 4294967295000, which comes out right only if the
  // scaling is done in 64 bits.
  block.TotalVolumeKB = 4294967295u;
  block.TotalOnlineMinutes = 4321;
  block.SignalPercent = 7;
  block.SignalDbm = -71;
  block.NetworkMode = 1;
  // One name for each label hazard: a byte above 0x7F that must become UTF-8 (0xE9 turns into 0xC3
  // 0xA9), quotes, a backslash and a line feed.
  std::strcpy(block.NetworkName, "Caf\xe9 \"x\"\\y\nz");
  std::strcpy(block.Plmn, "00101");
  std::strcpy(block.Lac, "4F2A");
  std::strcpy(block.CellId, "B1C3");
  std::strcpy(block.Message, "Connected");
  StatRecord record;
  record.Instance = suffix;
  record.State = InstanceState::Up;
  record.HeartbeatAgeSeconds = 3.25;
  record.Mappers = 1;
  // EXPECT, since googletest's ASSERT macros return without a value and so do not compile in a
  // function that returns a record.
  EXPECT_TRUE(ReadFields(BlockView(&block), &record.Fields));
  return record;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The percentage is turned into decimal text by placing the point, with trailing zeros dropped: 70
// is 0.70 and is written 0.7, 100 is written 1. A value above 100 is not clamped, so 255 gives
// 2.55.
TEST(MetricsTest, ScalesARatioExactly) {
  const StatRecord record = UpRecord("7");
  const struct {
    uint8_t percent;
    const char* ratio;
  } cases[] = {
      {68, "0.68"}, {7, "0.07"}, {70, "0.7"}, {100, "1"}, {255, "2.55"}};
  for (const auto& c : cases) {
    StatRecord changed = record;
    // Overwrites the number already read, in the copy only; the index comes from the field's
    // offset in the block.
    changed.Fields.Numbers[FieldIndex(
        *FieldAt(offsetof(InterfaceBlock, SignalPercent)))] = c.percent;
    EXPECT_TRUE(Has(
        FormatMetrics({changed}, Exposition::OpenMetrics, false),
        std::string("bramlink_signal_ratio{suffix=\"7\"} ") + c.ratio + "\n"))
        << c.ratio;
  }
}

TEST(MetricsTest, AnInstanceNotUpIsUpZeroWithItsStateAndNothingElse) {
  StatRecord absent;
  absent.Instance = "7";
  absent.State = InstanceState::AccessDenied;
  for (Exposition exposition :
       {Exposition::Prometheus, Exposition::OpenMetrics}) {
    // Cell labels are asked for, so the cell family is missing because the reading is not up and
    // not because of the flag.
    const std::string text = FormatMetrics({absent}, exposition, true);
    EXPECT_NE(text.find("bramlink_up{suffix=\"7\"} 0\n"), std::string::npos);
    EXPECT_NE(text.find("bramlink_state{suffix=\"7\",bramlink_state=\""
                        "access_denied\"} 1\n"),
              std::string::npos);
    EXPECT_NE(
        text.find("bramlink_state{suffix=\"7\",bramlink_state=\"up\"} 0\n"),
        std::string::npos);
    // No value of a block that was not read, and no mappers: unknown.
    for (const char* family : {"bramlink_mappers", "bramlink_connected",
                               "bramlink_heartbeats", "bramlink_signal"}) {
      // The search covers HELP and TYPE lines too: a family without samples must not leave its
      // head behind.
      EXPECT_EQ(text.find(family), std::string::npos) << family;
    }
  }
}

TEST(MetricsTest, MappersThatCouldNotBeSeenAreLeftOutNotZero) {
  StatRecord record = UpRecord("7");
  record.MappersLooked = true;
  record.Mappers.reset();
  const std::string text =
      FormatMetrics({record}, Exposition::Prometheus, false);
  EXPECT_EQ(text.find("bramlink_mappers"), std::string::npos);
  // Zero is a known count and is written; only an empty Mappers drops the family.
  record.Mappers = 0;
  EXPECT_NE(FormatMetrics({record}, Exposition::Prometheus, false)
                .find("bramlink_mappers{suffix=\"7\"} 0\n"),
            std::string::npos);
}

TEST(MetricsTest, ConnectedIsAPlainGaugeAndTheNetworkInfoHoldsNoMode) {
  StatRecord record = UpRecord("7");
  const std::string text =
      FormatMetrics({record}, Exposition::Prometheus, false);
  EXPECT_NE(text.find("# TYPE bramlink_connected gauge\n"), std::string::npos);
  // The brace skips the HELP and TYPE lines, where a space follows the name.
  const std::size_t info = text.find("bramlink_network_info{");
  // Must stop the test here, as substr throws when given npos as its start.
  ASSERT_NE(info, std::string::npos);
  EXPECT_EQ(text.substr(info, text.find('\n', info) - info).find("mode"),
            std::string::npos);
}

TEST(MetricsTest, TextFormatNamesCountersByTheirSamples) {
  const std::string text =
      FormatMetrics({UpRecord("7")}, Exposition::Prometheus, false);
  for (const char* part : {
           "# TYPE bramlink_transferred_bytes_total counter\n"
           "bramlink_transferred_bytes_total{suffix=\"7\"} 4294967295000\n",
           "# TYPE bramlink_online_seconds_total counter\n"
           "bramlink_online_seconds_total{suffix=\"7\"} 259260\n",
           "bramlink_heartbeats_total{suffix=\"7\"} 42\n",
           "# TYPE bramlink_signal_ratio gauge\n"
           "bramlink_signal_ratio{suffix=\"7\"} 0.07\n",
           "bramlink_heartbeat_age_seconds{suffix=\"7\"} 3.250\n",
           "bramlink_mappers{suffix=\"7\"} 1\n",
           "# TYPE bramlink_network_mode gauge\n",
           "bramlink_network_mode{suffix=\"7\",bramlink_network_mode=\"GPRS\"} "
           "1\nbramlink_network_mode{suffix=\"7\",bramlink_network_mode="
           "\"UMTS\"} 0\n",
           "# TYPE bramlink_info gauge\nbramlink_info{suffix=\"7\","
           "program_version=\"4.10\",struct_version=\"1\"} 1\n",
           // The line feed shown as \n, then backslash and quote escaped.
           "bramlink_network_info{suffix=\"7\",network_name=\"Caf\xc3\xa9 "
           "\\\"x\\\"\\\\y\\\\nz\",plmn=\"00101\"} 1\n",
       }) {
    EXPECT_TRUE(Has(text, part)) << part;
  }
  // Units, state sets, info and the end marker are OpenMetrics' own.
  for (const char* part :
       {"# UNIT", "stateset", " info\n", "# EOF", "cell_id", "Connected"}) {
    // cell_id is missing because cell labels are off, and Connected is the block's Message, which
    // no family writes. The search is case-sensitive, so bramlink_connected does not match it.
    EXPECT_FALSE(Has(text, part)) << part;
  }
}

TEST(MetricsTest, OpenMetricsNamesFamiliesWithTheirUnits) {
  const std::string text =
      FormatMetrics({UpRecord("7")}, Exposition::OpenMetrics, true);
  for (const char* part : {
           "# TYPE bramlink_transferred_bytes counter\n"
           "# UNIT bramlink_transferred_bytes bytes\n",
           "bramlink_transferred_bytes_total{suffix=\"7\"} 4294967295000\n",
           "# TYPE bramlink_signal_dbm gauge\n# UNIT bramlink_signal_dbm dbm\n",
           "# TYPE bramlink_network_mode stateset\n",
           "# TYPE bramlink info\n",
           "bramlink_info{suffix=\"7\",program_version=\"4.10\","
           "struct_version=\"1\"} 1\n",
           "# TYPE bramlink_network info\n",
           "# TYPE bramlink_cell info\n",
           "bramlink_cell_info{suffix=\"7\",lac=\"4F2A\",cell_id=\"B1C3\"} 1\n",
       }) {
    EXPECT_TRUE(Has(text, part)) << part;
  }
  EXPECT_EQ(text.substr(text.size() - 6), "# EOF\n");
}

TEST(MetricsTest, EachFamilyComesOnceWithEveryInstancesSamples) {
  StatRecord absent;
  absent.Instance = "b";
  for (Exposition exposition :
       {Exposition::Prometheus, Exposition::OpenMetrics}) {
    const std::string text =
        FormatMetrics({UpRecord("a"), absent, UpRecord("c")}, exposition, true);
    std::size_t heads = 0;
    std::string last_family;
    std::vector<std::string> seen;
    // Relies on every line ending in a line feed: with npos, end + 1 would wrap to 0 and the scan
    // would start again.
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (line.rfind("# TYPE ", 0) != 0) continue;
      ++heads;
      // The name starts after the 7 characters of "# TYPE " and runs to the next space: in "# TYPE
      // bramlink_up gauge" that space is at 18, which leaves 11 characters.
      const std::string family = line.substr(7, line.find(' ', 7) - 7);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), family), 0) << family;
      seen.push_back(family);
    }
    EXPECT_EQ(heads, seen.size());
    EXPECT_TRUE(Has(text,
                    "bramlink_up{suffix=\"a\"} 1\n"
                    "bramlink_up{suffix=\"b\"} 0\n"
                    "bramlink_up{suffix=\"c\"} 1\n"));
    // The absent instance between the two has no heartbeat sample, so the lines of a and c are
    // adjacent.
    EXPECT_TRUE(Has(text,
                    "{suffix=\"a\"} 42\nbramlink_heartbeats_total{"
                    "suffix=\"c\"} 42\n"));
  }
}

TEST(MetricsTest, HeartbeatAgeIsSecondsToTheMillisecond) {
  // The fraction is zero-padded: 0.028 s read as 0.28 would make ages run
  // backwards between scrapes.
  const struct {
    // Rounded to whole milliseconds before the text is made, so a carry reaches the seconds:
    // 59.9996 is 59999.6 ms, rounds to 60000 and reads 60.000, while 0.0004 rounds down to 0.000.
    double seconds;
    const char* text;
  } cases[] = {{0.028, "0.028"},    {0.0, "0.000"},       {0.5, "0.500"},
               {0.0004, "0.000"},   {0.0996, "0.100"},    {1.007, "1.007"},
               {59.9996, "60.000"}, {3600.25, "3600.250"}};
  for (const auto& c : cases) {
    StatRecord record = UpRecord("7");
    record.HeartbeatAgeSeconds = c.seconds;
    for (Exposition exposition :
         {Exposition::Prometheus, Exposition::OpenMetrics}) {
      EXPECT_TRUE(
          Has(FormatMetrics({record}, exposition, false),
              std::string("bramlink_heartbeat_age_seconds{suffix=\"7\"} ") +
                  c.text + "\n"))
          << c.text;
    }
  }
}

TEST(MetricsTest, UnknownLivenessIsLeftOutNotGuessed) {
  StatRecord record = UpRecord("7");
  record.HeartbeatAgeSeconds.reset();
  record.Mappers.reset();
  const std::string text =
      FormatMetrics({record}, Exposition::Prometheus, false);
  EXPECT_FALSE(Has(text, "heartbeat_age"));
  EXPECT_FALSE(Has(text, "bramlink_mappers"));
}

TEST(MetricsTest, LabelValuesShowEveryControlAsAnEscape) {
  // The block's texts are Windows-1252: 0x81 is unassigned and stands for
  // the C1 control U+0081.
  const struct {
    const char* name;  // as the block holds it
    // Escaped twice: byte 0x1B is first shown as the four characters \x1b, then the label format
    // doubles the backslash, giving \\x1b in the output and four backslashes in this source.
    const char* label;
  } cases[] = {
      {"\x1b]0;owned\x07", "\\\\x1b]0;owned\\\\x07"},
      {"a\rb\x01"
       "c\x7f",
       "a\\\\rb\\\\x01c\\\\x7f"},
      {"\x81"
       "2J",
       "\\\\u00812J"},
      {"tab\there", "tab\\\\there"},
  };
  for (const auto& c : cases) {
    // The suffix carries a control as well, since it reaches the label by a path without the code
    // page conversion that the block's texts go through.
    StatRecord record = UpRecord("7\x1b");
    record.Fields
        .Texts[FieldIndex(*FieldAt(offsetof(InterfaceBlock, NetworkName)))] =
        c.name;
    for (Exposition exposition :
         {Exposition::Prometheus, Exposition::OpenMetrics}) {
      const std::string text = FormatMetrics({record}, exposition, true);
      EXPECT_TRUE(Has(text, std::string("network_name=\"") + c.label + "\""))
          << c.label;
      EXPECT_TRUE(Has(text, "{suffix=\"7\\\\x1b\"}"));
      for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because where char is signed the bytes of UTF-8 text would be negative and
        // count as below 0x20.
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are 0xC2 followed by 0x80 to 0x9F in UTF-8, so U+0081 would show up as
        // 0xC2 0x81; from 0xA0 on the second byte belongs to a printable range.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) < 0xA0;
        EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7F || c1)
            << c.label << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kovrel
