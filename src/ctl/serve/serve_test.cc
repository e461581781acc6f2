/*
 * Checks the exporter's answers by calling ExporterAnswer directly, with no socket and no password
 * check. The fixture's fake system lists what listed_ holds or fails with listing_error_, while
 * mapping_ holds the blocks the readings come from; tests change these between requests and look
 * for lines in the body. Each request for /metrics that is not refused is one scrape of a Scraper
 * that remembers earlier ones, so the order of the calls in a test matters. The last test adds a
 * fake recording behind a RecordingReader.
 */
#include "ctl/serve/serve.h"

#include <gtest/gtest.h>

#include "ctl/attach_report.h"
#include "testing/doubles.h"

namespace kovrel {
namespace {

class ServeTest : public ::testing::Test {
 protected:
  ServeTest() {
    system_.Mapping = &mapping_;
    // The callback reads the members when called, so a test that changes listed_ or listing_error_
    // sees it at the next scrape, with the same Scraper.
    system_.Instances = [this](std::vector<InstanceObject>* found,
                               std::string* error) {
      if (!listing_error_.empty()) {
        *error = listing_error_;
        return false;
      }
      *found = listed_;
      return true;
    };
  }

  InterfaceBlock& AddBlock(const std::string& name) {
    InterfaceBlock& block = mapping_.AddAll(name).block;
    // The value the heartbeats series is expected to show for a block that is up.
    block.ProcessCounter = 42;
    return block;
  }

  HttpAnswer Get(Scraper& scraper, const std::string& target,
                 const std::string& method = "GET",
                 const std::string& accept = "") {
    HttpRequestHead request;
    request.Method = method;
    request.Target = target;
    request.Accept = accept;
    // Cell labels are off and no recording is passed; the recording test calls ExporterAnswer
    // itself.
    return ExporterAnswer(request, scraper, false);
  }

  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  FakeMapping mapping_;
  std::vector<InstanceObject> listed_;
  std::string listing_error_;  // set: the system will not list them
  CtlSystem system_;
};

TEST_F(ServeTest, AnswersMetricsTheIndexAndNothingElse) {
  AddBlock("Global\\BRAMLINK_IO7");
  Scraper scraper(system_, {"7"});
  const HttpAnswer metrics = Get(scraper, "/metrics?x=1");
  EXPECT_EQ(metrics.Status, 200u);
  EXPECT_TRUE(Has(metrics.ContentType, "text/plain; version=0.0.4"));
  EXPECT_TRUE(Has(metrics.Body, "bramlink_up{suffix=\"7\"} 1\n"));
  const HttpAnswer open = Get(scraper, "/metrics", "GET",
                              "application/openmetrics-text;version=1.0.0");
  EXPECT_TRUE(Has(open.ContentType, "application/openmetrics-text"));
  EXPECT_TRUE(Has(open.Body, "# EOF\n"));
  const HttpAnswer index = Get(scraper, "/", "HEAD");
  EXPECT_EQ(index.Status, 200u);
  EXPECT_TRUE(Has(index.Body, "href=\"metrics\""));

  // The empty target and PUT on an unknown path pin the order of the checks: the path first, then
  // the method.
  const struct {
    const char* method;
    const char* target;
    unsigned status;
  } refused[] = {{"GET", "/metric", 404}, {"GET", "/metrics/x", 404},
                 {"GET", "", 404},        {"POST", "/metrics", 405},
                 {"DELETE", "/", 405},    {"PUT", "/nothing", 404}};
  for (const auto& c : refused) {
    const HttpAnswer answer = Get(scraper, c.target, c.method);
    EXPECT_EQ(answer.Status, c.status) << c.method << " " << c.target;
    // Allow goes with 405 alone; a 404 leaves it empty.
    EXPECT_EQ(answer.Allow, c.status == 405 ? "GET, HEAD" : "");
  }
}

TEST_F(ServeTest, NamedInstancesStayWhileAbsentAndComeUpWhenTheyAppear) {
  // As the command line gives them: each -i resolved in the one place.
  std::vector<std::string> named;
  // Three spellings, two instances: " 7" and "7 " must both resolve to "7", and the scraper keeps
  // one follower per suffix.
  for (const char* given : {" 7", "8", "7 "}) {
    named.push_back(InstanceSuffix(system_, given));
  }
  Scraper scraper(system_, named);
  std::string body = Get(scraper, "/metrics").Body;
  // Nothing but the up series and the state while both are absent.
  EXPECT_TRUE(Has(body,
                  "\nbramlink_up{suffix=\"7\"} 0\nbramlink_up{suffix=\"8\"} 0\n"
                  "# HELP bramlink_state"));
  EXPECT_FALSE(Has(body, "bramlink_mappers"));
  // The follower made at the start must find a block that appears later; "7" has none and stays at
  // 0.
  AddBlock("BRAMLINK_IO8");
  body = Get(scraper, "/metrics").Body;
  EXPECT_TRUE(Has(body,
                  "bramlink_up{suffix=\"7\"} 0\n"
                  "bramlink_up{suffix=\"8\"} 1\n"));
  EXPECT_TRUE(Has(body, "bramlink_heartbeats_total{suffix=\"8\"} 42\n"));
}

TEST_F(ServeTest, SaysWhatItIsHowLongTheScrapeTookAndWhatFailed) {
  // A known instance, so that a refused listing still gets an answer.
  AddBlock("BRAMLINK_IO7");
  // One scrape that lists "7" is enough: from then on ReadAll has a known instance and no longer
  // fails on a refused listing.
  listed_ = {{"BRAMLINK_IO7", "7", false, true, 984, "", {}}};
  Scraper scraper(system_, {});
  std::string body = Get(scraper, "/metrics").Body;
  EXPECT_TRUE(
      Has(body, "\nkovrelctl_build_info{version=\"" KOVREL_VERSION "\"} 1\n"));
  // Only the leading "0." is fixed: the digits vary from run to run, but a scrape of fakes takes
  // less than a second.
  EXPECT_TRUE(Has(body, "\nkovrelctl_scrape_duration_seconds 0."));
  EXPECT_TRUE(Has(body, "\nkovrelctl_scrape_errors_total 0\n"));
  listing_error_ = "/dev/shm: Too many open files";
  // Two refused listings make the count 2; the OpenMetrics request further down is a third, hence
  // the 3 there.
  Get(scraper, "/metrics");
  body = Get(scraper, "/metrics").Body;
  EXPECT_TRUE(Has(body, "\nkovrelctl_scrape_errors_total 2\n"));
  // OpenMetrics: the families by their own names, before the end.
  body = Get(scraper, "/metrics", "GET", "application/openmetrics-text").Body;
  EXPECT_TRUE(Has(body,
                  "# TYPE kovrelctl_build info\n# HELP kovrelctl_build The "
                  "version of kovrelctl serving.\nkovrelctl_build_info{"));
  EXPECT_TRUE(Has(body, "# UNIT kovrelctl_scrape_duration_seconds seconds\n"));
  // The errors counter must be the last series, with the end marker straight after it.
  EXPECT_TRUE(Has(body, "\nkovrelctl_scrape_errors_total 3\n# EOF\n"));
}

TEST_F(ServeTest, WithoutNamesAListedInstanceIsServedAndAVanishedOneIsGone) {
  AddBlock("Global\\BRAMLINK_IO7");
  AddBlock("BRAMLINK_IO7");
  AddBlock("BRAMLINK_IO9");
  Scraper scraper(system_, {});
  // "7" is listed as a global and as a local object, yet must give one series: the "# HELP" right
  // after the line for "9" shows that no other follows.
  listed_ = {{"Global\\BRAMLINK_IO7", "7", true, true, 984, "", {}},
             {"BRAMLINK_IO7", "7", false, true, 984, "", {}},
             {"BRAMLINK_IO9", "9", false, true, 984, "", {}}};
  std::string body = Get(scraper, "/metrics").Body;
  EXPECT_TRUE(Has(body,
                  "bramlink_up{suffix=\"7\"} 1\n"
                  "bramlink_up{suffix=\"9\"} 1\n# HELP"));
  // A host that stopped cleanly: its series say so rather than end.
  listed_.pop_back();
  // The block has to go as well as the listing: a follower goes on reading a block that is no
  // longer listed.
  mapping_.Remove("BRAMLINK_IO9");
  body = Get(scraper, "/metrics").Body;
  EXPECT_TRUE(Has(body, "bramlink_up{suffix=\"9\"} 0\n"));
  EXPECT_TRUE(Has(body, "{suffix=\"9\",bramlink_state=\"gone\"} 1\n"));
  // Only what describes the absence is left; the old counter value must not be repeated.
  EXPECT_FALSE(Has(body, "bramlink_heartbeats_total{suffix=\"9\"}"));
}

// Each scrape lists one new instance and drops the one before. With a limit of 256, i runs from 0
// to 257: listing v256 makes 257 known and pushes out v0, listing v257 pushes out v1, and v2 to
// v257 remain.
TEST_F(ServeTest, VanishedInstancesAreForgottenOldestFirstPastTheLimit) {
  Scraper scraper(system_, {});
  for (std::size_t i = 0; i < Scraper::RememberedLimit + 2; ++i) {
    listed_ = {{"BRAMLINK_IOv" + std::to_string(i),
                "v" + std::to_string(i),
                false,
                true,
                984,
                "",
                {}}};
    Get(scraper, "/metrics");
  }
  // Still lists v257, which is already known, so this scrape forgets nothing more. All are up 0,
  // as no block was ever added.
  const std::string body = Get(scraper, "/metrics").Body;
  EXPECT_FALSE(Has(body, "bramlink_up{suffix=\"v0\"}"));
  EXPECT_FALSE(Has(body, "bramlink_up{suffix=\"v1\"}"));
  EXPECT_TRUE(Has(body, "bramlink_up{suffix=\"v2\"} 0"));
  EXPECT_TRUE(Has(body, "bramlink_up{suffix=\"v257\"} 0"));
}

TEST_F(ServeTest, AListingTheSystemRefusesIsNeverAnEmptyScrape) {
  AddBlock("BRAMLINK_IO7");
  listed_ = {{"BRAMLINK_IO7", "7", false, true, 984, "", {}}};
  // Set before the first scrape, so that the scraper has no instance to fall back on.
  listing_error_ = "/dev/shm: Too many open files";
  Scraper scraper(system_, {});
  // Nothing known yet: the scrape fails, and says why.
  HttpAnswer answer = Get(scraper, "/metrics");
  EXPECT_EQ(answer.Status, 503u);
  EXPECT_EQ(answer.Body,
            "cannot list the instances: /dev/shm: Too many open files\n");
  // The same scraper recovers by itself: the next scrape lists again and starts following "7".
  listing_error_.clear();
  EXPECT_TRUE(
      Has(Get(scraper, "/metrics").Body, "bramlink_up{suffix=\"7\"} 1\n"));
  // Known ones stay while the system will not list them, and go down when
  // their host does.
  listing_error_ = "/dev/shm: Too many open files";
  answer = Get(scraper, "/metrics");
  EXPECT_EQ(answer.Status, 200u);
  // Up comes from the block itself, which is still there, and not from the listing.
  EXPECT_TRUE(Has(answer.Body, "bramlink_up{suffix=\"7\"} 1\n"));
  mapping_.Remove("BRAMLINK_IO7");
  EXPECT_TRUE(
      Has(Get(scraper, "/metrics").Body, "bramlink_up{suffix=\"7\"} 0\n"));
}

}  // namespace
}  // namespace kovrel

namespace kovrel {
namespace {

/// A recording that answers what the test sets, or fails with its error.
class FakeRecording : public RecordedTotalsSource {
 public:
  std::vector<RecordedTotals> Totals;
  std::string Error;  // set: the read fails
  // The time passed in is ignored, so the answers do not depend on the clock. A failed read leaves
  // the totals untouched.
  bool Read(std::int64_t, std::vector<RecordedTotals>* totals,
            std::string* error) override {
    if (!Error.empty()) {
      *error = Error;
      return false;
    }
    *totals = Totals;
    return true;
  }
};

// Takes a recording through good, locked, damaged and good again with one reader, which keeps the
// error count and knows what it last told.
TEST_F(ServeTest, ARecordingAddsItsSeriesAndItsFaultsStayOutOfTheLiveOnes) {
  AddBlock("Global\\BRAMLINK_IO7");
  Scraper scraper(system_, {"7"});
  FakeRecording source;
  RecordedTotals link;
  link.Instance = "7";
  link.CycleStart = 1765000000;
  // KB here are 1000 bytes: 8'000'000 becomes 8000000000 bytes, and against a quota of 10'000'000
  // the used ratio is 0.8.
  link.CycleVolumeKB = 8'000'000;
  link.QuotaKB = 10'000'000;
  link.CellChanges = 12;
  source.Totals = {link, RecordedTotals()};
  // No live instance has this suffix: its series come from the recording alone, with counters left
  // at their defaults.
  source.Totals[1].Instance = "old";  // recorded, no quota known
  std::vector<std::string> log;
  RecordingReader reader(
      source, [&log](const std::string& line) { log.push_back(line); });
  const auto scrape = [&] {
    return ExporterAnswer({"GET", "/metrics", "", ""}, scraper, false, &reader)
        .Body;
  };

  std::string body = scrape();
  for (const char* line :
       {"bramlink_cycle_transferred_bytes{suffix=\"7\"} 8000000000\n",
        "bramlink_cycle_start_timestamp_seconds{suffix=\"7\"} 1765000000\n",
        "bramlink_quota_bytes{suffix=\"7\"} 10000000000\n",
        "bramlink_quota_used_ratio{suffix=\"7\"} 0.8\n",
        "bramlink_cell_changes_total{suffix=\"7\"} 12\n",
        "bramlink_radio_mode_changes_total{suffix=\"old\"} 0\n",
        "kovrelctl_recording_readable 1\n",
        "kovrelctl_recording_errors_total 0\n"}) {
    EXPECT_TRUE(Has(body, line)) << line << body;
  }
  // Without a quota there is nothing to divide by, so the ratio is left out rather than given as
  // 0.
  EXPECT_FALSE(Has(body, "bramlink_quota_used_ratio{suffix=\"old\"}"));

  // Locked twice, then damaged, then readable again: each change told
  // once, each failed read counted, the live series served throughout.
  source.Error = "the database is locked";
  scrape();
  body = scrape();
  EXPECT_TRUE(Has(body, "bramlink_up{suffix=\"7\"} 1\n"));
  EXPECT_TRUE(Has(body, "kovrelctl_recording_readable 0\n"));
  EXPECT_TRUE(Has(body, "kovrelctl_recording_errors_total 2\n"));
  // The totals of the last good read are not served again while the recording cannot be read.
  EXPECT_FALSE(Has(body, "bramlink_cycle_transferred_bytes"));
  // A different message is a change, so it is told again, and it brings the failed reads to 3.
  source.Error = "the file is damaged";
  scrape();
  source.Error.clear();
  body = scrape();
  EXPECT_TRUE(Has(body, "kovrelctl_recording_errors_total 3\n"));
  EXPECT_TRUE(Has(body, "kovrelctl_recording_readable 1\n"));
  // Four reads after the first give three lines: locked once for its two failures, then damaged,
  // then readable again. The first good read told nothing.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(Has(log[0], "locked"));
  EXPECT_TRUE(Has(log[1], "damaged"));
  EXPECT_TRUE(Has(log[2], "again"));

  // Without a recording asked for, none of its series.
  EXPECT_FALSE(Has(Get(scraper, "/metrics").Body, "kovrelctl_recording"));
}

}  // namespace
}  // namespace kovrel
