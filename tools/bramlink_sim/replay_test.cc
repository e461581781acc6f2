#include "replay.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kovrel {
namespace sim {
namespace {

std::string Applied(const ReplayStep& step, std::size_t offset,
                    std::size_t size) {
  InterfaceBlock block{};
  for (const BlockEdit& edit : step.Edits) ApplyEdit(&block, edit);
  return std::string(reinterpret_cast<const char*>(&block) + offset, size);
}

TEST(Replay, AHistoryExportPlaysBackAtItsPace) {
  const std::string csv =
      "time,instance,state,consistent,total_volume_kb,signal_dbm,"
      "network_name,message\n"
      "2026-12-18T00:00:00.000Z,7,up,1,100,-75,Demo,\"a, \"\"quoted\"\" "
      "\\ line\nend\"\n"
      "2026-12-18T00:00:05.000Z,7,absent,,,,,\n"
      "2026-12-18T00:00:10.000Z,7,stalled,1,4294967295,-101,Caf\xc3\xa9,x\n";
  std::vector<ReplayStep> steps;
  std::string err;
  ASSERT_TRUE(ParseReplay(csv, &steps, &err)) << err;
  ASSERT_EQ(steps.size(), 2u);  // the absent look keeps the values before
  EXPECT_EQ(steps[1].AtSeconds, 10);
  EXPECT_EQ(
      Applied(steps[0], offsetof(InterfaceBlock, Message), 27),
      std::string("a, \"quoted\" \\ line\nend\0", 24) + std::string(3, '\0'));
  EXPECT_EQ(Applied(steps[1], offsetof(InterfaceBlock, NetworkName), 5),
            std::string("Caf\xe9\0", 5));
  std::uint32_t volume = 0;
  std::memcpy(
      &volume,
      Applied(steps[1], offsetof(InterfaceBlock, TotalVolumeKB), 4).data(), 4);
  EXPECT_EQ(volume, 4294967295u);

  Replay replay(steps, 2);  // twice as fast: the second look at 5 s
  EXPECT_EQ(replay.Due(0).size(), 1u);
  EXPECT_TRUE(replay.Due(4.9).empty());
  EXPECT_EQ(replay.Due(5).size(), 1u);
  EXPECT_TRUE(replay.Done());
}

TEST(Replay, WhatIsNoExportIsRefused) {
  struct {
    const char* Csv;
    const char* Error;
  } const kCases[] = {
      {"a,b\n1,2\n", "no time and state columns"},
      {"time,state,total_volume_kb\nyesterday,up,5\n", "not a time"},
      {"time,state,total_volume_kb\n2026-12-18T00:00:00Z,up\n", "cells"},
      {"time,state,signal_dbm\n2026-12-18T00:00:00Z,up,-40000\n", "line 2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Csv);
    std::vector<ReplayStep> steps;
    std::string err;
    EXPECT_FALSE(ParseReplay(c.Csv, &steps, &err));
    EXPECT_NE(err.find(c.Error), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace sim
}  // namespace kovrel
