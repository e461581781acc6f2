#include "ctl/host_mappers.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

ObjectId Id(uint64_t inode) {
  ObjectId id;
  id.Inode = inode;
  id.Known = true;
  return id;
}

MapperLookup LookupOf(std::vector<std::vector<Mapper>> mappers, bool complete,
                      int* scans) {
  MapperLookup lookup;
  lookup.Known = true;
  lookup.Scan = [=](const std::vector<ObjectId>& ids, MapperScanUse use) {
    ++*scans;
    // A count needs every process: the scan may stop at a hidden one.
    EXPECT_EQ(use, MapperScanUse::WholeOnly);
    EXPECT_EQ(ids.size(), mappers.size());
    return MapperScan{mappers, complete};
  };
  return lookup;
}

TEST(HostMappersTest, KovrelsOwnProgramsAreNoHost) {
  int scans = 0;
  const MapperLookup lookup =
      LookupOf({{{1, "bramlink-sim"}, {2, "kovrel"}, {3, "kovrelctl"}},
                {{4, "kovrel"}, {5, "kovrelctl"}, {6, "kovrelctl-serve"}},
                {}},
               true, &scans);
  const std::vector<std::optional<int>> counts =
      CountHostMappers(lookup, {Id(1), Id(2), Id(3)});
  EXPECT_EQ(counts, (std::vector<std::optional<int>>{1, 0, 0}));
  EXPECT_EQ(scans, 1) << "one look at the processes for all instances";
}

TEST(HostMappersTest, UnknownIsNeverZero) {
  int scans = 0;
  // Some process could not be looked at: it may be the host.
  const MapperLookup hidden =
      LookupOf({{}, {{1, "bramlink-sim"}}}, false, &scans);
  EXPECT_EQ(CountHostMappers(hidden, {Id(1), Id(2)}),
            (std::vector<std::optional<int>>{std::nullopt, std::nullopt}));
  MapperLookup windows;
  EXPECT_EQ(CountHostMappers(windows, {Id(1)}),
            (std::vector<std::optional<int>>{std::nullopt}));
  const MapperLookup seen = LookupOf({{}}, true, &scans);
  EXPECT_EQ(CountHostMappers(seen, {ObjectId()}),
            (std::vector<std::optional<int>>{std::nullopt}));
}

}  // namespace
}  // namespace kovrel
