#include "ctl/serve/mapper_census.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

using Clock = MapperCensus::Clock;
using std::chrono::seconds;

constexpr seconds Interval{10};

ObjectId Object(uint64_t inode) {
  ObjectId id;
  id.Major = 0;
  id.Minor = 23;
  id.Inode = inode;
  id.Known = true;
  return id;
}

class MapperCensusTest : public ::testing::Test {
 protected:
  /// A scrape at `at` seconds of `ids`: each count, -1 where there is none.
  std::vector<int> Scrape(int at, const std::vector<ObjectId>& ids) {
    std::vector<int> shown;
    for (const auto& count : census_.Scraped(ids, T(at))) {
      shown.push_back(count ? count->Mappers : -1);
    }
    return shown;
  }

  /// The next look, in seconds from the start; -1 for none.
  double Next() const {
    const auto next = census_.NextPass();
    return next ? std::chrono::duration<double>(*next - start_).count() : -1;
  }

  /// A look at `at` of the objects the last scrape asked for.
  void Pass(int at, std::vector<std::optional<int>> counts = {1}) {
    census_.Passed(census_.Objects(), counts, T(at));
  }

  Clock::time_point T(int at) const { return start_ + seconds(at); }

  Clock::time_point start_ = Clock::now();
  MapperCensus census_{Interval};
};

TEST_F(MapperCensusTest, NoLookUntilScrapedThenOneAnIntervalWhileScraped) {
  EXPECT_EQ(Next(), -1) << "an exporter nobody scrapes reads nothing";
  EXPECT_EQ(Scrape(0, {Object(1)}), std::vector<int>{-1})
      << "nothing is known before the first look";
  EXPECT_EQ(Next(), 0) << "the first scrape asks for a look at once";
  Pass(0);
  EXPECT_EQ(Next(), 10);
  Pass(10);
  EXPECT_EQ(Next(), -1) << "one scrape keeps the looks for an interval";
  // Scraped every 15 s: the looks go on for twice that after the last.
  Scrape(15, {Object(1)});
  EXPECT_EQ(Next(), 20);
  for (int at : {20, 30, 40}) Pass(at);
  EXPECT_EQ(Next(), -1) << "no scrape expected any more";
  Scrape(100, {Object(1)});
  EXPECT_EQ(Next(), 50) << "scraped again: a look at once";
}

TEST_F(MapperCensusTest, LooksLastAsLongAsASlowCollectorTakesToComeBack) {
  // Scraped once a minute: counts stay fresh between scrapes, since the
  // looks go on meanwhile.
  Scrape(0, {Object(1)});
  Scrape(60, {Object(1)});
  Pass(110);
  EXPECT_EQ(Next(), 120);
  EXPECT_EQ(Scrape(120, {Object(1)}), std::vector<int>{1});
  // Once an hour: not for ever.
  Scrape(3720, {Object(1)});
  Pass(4310);
  EXPECT_EQ(Next(), 4320);
  Pass(4320);
  EXPECT_EQ(Next(), -1);
}

TEST_F(MapperCensusTest, ScrapeReportsTheLastLookWithItsAge) {
  Scrape(0, {Object(1), Object(2)});
  census_.Passed({Object(1), Object(2)}, {1, 0}, T(0));
  const auto counts = census_.Scraped({Object(2), Object(1)}, T(4));
  ASSERT_TRUE(counts[0] && counts[1]);
  EXPECT_EQ(counts[0]->Mappers, 0);
  EXPECT_EQ(counts[1]->Mappers, 1);
  EXPECT_DOUBLE_EQ(counts[1]->AgeSeconds, 4.0);
  // A look that began after the scrape's clock was read is not older than 0.
  census_.Passed({Object(1)}, {1}, T(5));
  EXPECT_DOUBLE_EQ(census_.Scraped({Object(1)}, T(4))[0]->AgeSeconds, 0.0);
}

TEST_F(MapperCensusTest, UnknownStaysUnknownAndAnOldCountIsDropped) {
  ObjectId unknown;  // where the system gave no identity
  Scrape(0, {Object(1), Object(2), unknown});
  EXPECT_EQ(census_.Objects().size(), 2u) << "only identified objects";
  // Object 2's host was hidden from the look: no count, never 0.
  census_.Passed({Object(1), Object(2)}, {1, std::nullopt}, T(0));
  const struct {
    int at;
    std::vector<ObjectId> ids;
    std::vector<int> expected;
    const char* why;
  } cases[] = {
      {5, {Object(1), Object(2), unknown}, {1, -1, -1}, "hidden, unknown"},
      {5, {Object(3)}, {-1}, "a replaced host's new object: not looked at"},
      {30, {Object(1)}, {1}, "three intervals old"},
      {31, {Object(1)}, {-1}, "past three intervals: dropped"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scrape(c.at, c.ids), c.expected) << c.why;
  }
}

}  // namespace
}  // namespace kovrel
