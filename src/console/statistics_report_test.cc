#include "console/statistics_report.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/doubles.h"

namespace kovrel {
namespace {

class StatisticsReportTest : public testing::Test {
 protected:
  StatisticsReportTest() : out_(&sink_, false) {
    std::memset(&block_, 0, sizeof block_);
  }

  std::string Report(char separator = '.') {
    StatisticsReport(BlockView(block_pointer_), mode_, out_, separator);
    out_.Flush();
    return sink_.text;
  }

  InterfaceBlock block_;
  volatile InterfaceBlock* block_pointer_ = &block_;
  AccessMode mode_ = AccessMode::Read;
  StringSink sink_;
  ConsoleOutput out_;
};

TEST_F(StatisticsReportTest, GoldenReport) {
  block_.StructLength = 984;
  block_.StructVersion = 1;
  block_.ProgramVersion = 0x040A;
  block_.ProcessCounter = 4294967295u;
  block_.TotalVolumeKB = 123456;
  block_.TotalOnlineMinutes = 0;
  block_.OnlineSeconds = 59;
  block_.OfflineSeconds = 7;
  block_.UpSpeed = 1500;
  block_.DownSpeed = 4294967295u;
  block_.NetworkMode = 255;
  block_.SignalStrength = 255;
  block_.SignalPercent = 101;
  block_.SignalDbm = -32768;
  std::memcpy(block_.NetworkName, "Demo Mobile", 11);
  std::memcpy(block_.Plmn, "2620199", 7);  // no NUL: all seven bytes
  std::memcpy(block_.Lac, "12AB", 4);
  std::memcpy(block_.CellId, "\0xyz", 4);
  std::memset(block_.Message, 'm', sizeof block_.Message);
  std::memcpy(block_.MiniMessage, "ok", 2);
  std::memcpy(block_.ErrorMessage, "\xe4\x01", 2);  // bytes as they are
  std::memset(block_.Reserved3, 'R', sizeof block_.Reserved3);
  std::memset(block_.Reply, 'r', sizeof block_.Reply);

  const std::string expected =
      "Laenge der Struktur: 984\r\n"
      "Strukturversion    : 1\r\n"
      "Programmversion    : 4.10\r\n"
      "Prozesszaehler     : 4294967295\r\n"
      "\r\n"
      "Summiertes Datenvolumen: 123456 kBytes\r\n"
      "Summierte Onlinezeit   : 0 Minuten\r\n"
      "\r\n"
      "Aktuelle Onlinezeit        : 59 Sekunden\r\n"
      "Aktuelle/Letzte Offlinezeit: 7 Sekunden\r\n"
      "\r\n"
      "Upspeed  : 1,5 kBytes/s\r\n"
      "Downspeed: 4294967,295 kBytes/s\r\n"
      "\r\n"
      "Betriebsart  : 255 (unknown)\r\n"
      "Signalstaerke: 255 = 101% = -32768 DBM\r\n"
      "\r\n"
      "Netzname: Demo Mobile\r\n"
      "PLMN    : 2620199\r\n"
      "LAC     : 12AB\r\n"
      "Cell-ID : \r\n"
      "\r\n"
      "Meldung      : " +
      std::string(65, 'm') +
      "\r\n"
      "Mini-Meldung : ok\r\n"
      "Fehlermeldung: \xe4\x01\r\n";
  EXPECT_EQ(expected, Report(','));
}

TEST_F(StatisticsReportTest, ModesAndSignalValues) {
  const struct {
    uint8_t mode;
    int16_t dbm;
    const char* mode_line;
    const char* signal_line;
  } kCases[] = {
      {1, -73, "Betriebsart  : 1 (GPRS)", "Signalstaerke: 0 = 0% = -73 DBM"},
      {2, 32767, "Betriebsart  : 2 (UMTS)",
       "Signalstaerke: 0 = 0% = 32767 DBM"},
      {0, 0, "Betriebsart  : 0 (unknown)", "Signalstaerke: 0 = 0% = 0 DBM"},
      {3, -1, "Betriebsart  : 3 (unknown)", "Signalstaerke: 0 = 0% = -1 DBM"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode_line);
    sink_.text.clear();
    block_.NetworkMode = c.mode;
    block_.SignalDbm = c.dbm;
    const std::string report = Report();
    EXPECT_NE(std::string::npos,
              report.find(std::string("\r\n") + c.mode_line + "\r\n"));
    EXPECT_NE(std::string::npos,
              report.find(std::string("\r\n") + c.signal_line + "\r\n"));
  }
}

TEST_F(StatisticsReportTest, NoneIsRefusedWithoutTouchingTheView) {
  mode_ = AccessMode::None;
  block_pointer_ = nullptr;  // a read would crash
  EXPECT_EQ(
      "The execution has been denied.\r\nYou do not have READ access.\r\n",
      Report());
}

TEST_F(StatisticsReportTest, EveryModeButNoneMayReport) {
  for (AccessMode mode :
       {AccessMode::Read, AccessMode::Write, AccessMode::All}) {
    sink_.text.clear();
    mode_ = mode;
    EXPECT_EQ(0u, Report().find("Laenge der Struktur: 0\r\n"));
  }
}

TEST_F(StatisticsReportTest, ARejectedWriteEscapesAndNothingMoreIsWritten) {
  // The sink takes the first 128-byte buffer, then rejects the next one.
  sink_.capacity = 128;
  EXPECT_THROW(Report(), StreamError);
  sink_.capacity = SIZE_MAX;
  EXPECT_THROW(out_.WriteLine("An error has occurred."), StreamError);
  EXPECT_EQ(0u, sink_.text.find("Laenge der Struktur: 0\r\n"));
  EXPECT_EQ(128u, sink_.text.size());
  EXPECT_EQ(std::string::npos, sink_.text.find("error"));
}

TEST(FormatRateTest, ExactQuotientWithEitherSeparator) {
  const struct {
    uint32_t rate;
    const char* point;
    const char* comma;
  } kCases[] = {
      {0, "0", "0"},
      {1, "0.001", "0,001"},
      {10, "0.01", "0,01"},
      {100, "0.1", "0,1"},
      {999, "0.999", "0,999"},
      {1000, "1", "1"},
      {1010, "1.01", "1,01"},
      {1500, "1.5", "1,5"},
      {123456, "123.456", "123,456"},
      {1000000, "1000", "1000"},
      {4294967295u, "4294967.295", "4294967,295"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.point, FormatRate(c.rate, '.')) << c.rate;
    EXPECT_EQ(c.comma, FormatRate(c.rate, ',')) << c.rate;
  }
}

}  // namespace
}  // namespace kovrel
