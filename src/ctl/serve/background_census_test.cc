#include "ctl/serve/background_census.h"

#include <gtest/gtest.h>

#include <future>

namespace kovrel {
namespace {

using std::chrono::seconds;

ObjectId Object(uint64_t inode) {
  ObjectId id;
  id.Minor = 23;
  id.Inode = inode;
  id.Known = true;
  return id;
}

/// Waits, within a bound, until a scrape reports a count for `id`.
std::optional<MapperCensus::Count> CountWhenKnown(BackgroundCensus& census,
                                                  const ObjectId& id) {
  const auto until = std::chrono::steady_clock::now() + seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    const auto counts = census.Scraped({id});
    if (counts[0]) return counts[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

TEST(BackgroundCensusTest, AScrapeNeverWaitsForTheLookAtTheProcesses) {
  std::promise<std::thread::id> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  int scans = 0;
  MapperLookup lookup;
  lookup.Known = true;
  lookup.Scan = [&](const std::vector<ObjectId>& ids, MapperScanUse) {
    MapperScan scan;
    scan.Complete = true;
    scan.Mappers.assign(ids.size(), {{10, "host"}, {11, "kovrelctl"}});
    if (++scans == 1) {
      entered.set_value(std::this_thread::get_id());
      released.wait();
    }
    return scan;
  };
  BackgroundCensus census(lookup, seconds(10));
  EXPECT_FALSE(census.Scraped({Object(1)})[0]) << "nothing known at first";
  auto scanning = entered.get_future();
  ASSERT_EQ(scanning.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_NE(scanning.get(), std::this_thread::get_id());
  // The look is held up: scrapes go on without it.
  auto scrape = std::async(std::launch::async,
                           [&] { return census.Scraped({Object(1)}); });
  ASSERT_EQ(scrape.wait_for(seconds(20)), std::future_status::ready);
  EXPECT_FALSE(scrape.get()[0]);
  release.set_value();
  const auto count = CountWhenKnown(census, Object(1));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->Mappers, 1) << "Kovrel's own programs are no host";
  EXPECT_GE(count->AgeSeconds, 0.0);
  EXPECT_EQ(scans, 1) << "one look an interval, however many scrapes";
}

TEST(BackgroundCensusTest, NoLookWhereTheSystemCannotTell) {
  MapperLookup lookup;  // Known is false, as on Windows
  lookup.Scan = [](const std::vector<ObjectId>&, MapperScanUse) {
    ADD_FAILURE() << "scanned";
    return MapperScan();
  };
  BackgroundCensus census(lookup, seconds(10));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(census.Scraped({Object(1)})[0]);
}

}  // namespace
}  // namespace kovrel
