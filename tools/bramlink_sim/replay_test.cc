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

TEST(Replay, AJsonExportPlaysBackAsTheCsvOne) {
  const std::string csv =
      "time,instance,state,consistent,total_volume_kb,signal_dbm,"
      "network_name,network_mode\n"
      "2026-12-18T00:00:00.000Z,7,absent,,,,,\n"
      "2026-12-18T00:00:04.000Z,7,up,1,100,-75,Caf\xc3\xa9,2\n"
      "2026-12-18T00:00:09.000Z,7,replaced,0,7,-101,\"a\\b\",1\n";
  const std::string json =
      "{\"schema_version\":1,\"time\":\"2026-12-18T00:00:00.000Z\","
      "\"instance\":\"7\",\"state\":\"absent\"}\n"
      "{\"schema_version\":1,\"time\":\"2026-12-18T00:00:04.000Z\","
      "\"instance\":\"7\",\"state\":\"up\",\"consistent\":true,"
      "\"total_volume_kb\":100,\"signal_dbm\":-75,"
      "\"network_name\":\"Caf\xc3\xa9\",\"network_mode\":2,"
      "\"network_mode_name\":\"UMTS\"}\r\n\n"
      "{\"time\":\"2026-12-18T00:00:09.000Z\",\"state\":\"replaced\","
      "\"consistent\":false,\"total_volume_kb\":7,\"signal_dbm\":-101,"
      "\"network_name\":\"a\\\\b\",\"network_mode\":1}\n";
  std::vector<ReplayStep> from_csv, from_json;
  std::string err;
  ASSERT_TRUE(ParseReplay(csv, &from_csv, &err)) << err;
  ASSERT_TRUE(ParseReplay(json, &from_json, &err)) << err;
  ASSERT_EQ(from_json.size(), 2u);
  ASSERT_EQ(from_csv.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(from_json[i].AtSeconds, from_csv[i].AtSeconds);
    EXPECT_EQ(Applied(from_json[i], 0, sizeof(InterfaceBlock)),
              Applied(from_csv[i], 0, sizeof(InterfaceBlock)));
  }
  EXPECT_EQ(from_json[0].AtSeconds, 4);
  EXPECT_EQ(Applied(from_json[1], offsetof(InterfaceBlock, NetworkName), 4),
            std::string("a\\b\0", 4));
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
      {"{\"time\":\"2026-12-18T00:00:00.000Z\",\"state\":\"up\"}\n{\"time\":",
       "line 2: not a look"},
      {"{\"state\":\"up\",\"signal_dbm\":-75}\n", "line 1: not a look"},
      {"{\"time\":\"2026-12-18T00:00:00.000Z\",\"state\":\"up\","
       "\"signal_dbm\":-40000}\n",
       "line 1"},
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
