#include "ctl/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kovrel {
namespace {

TEST(SnapshotTest, ReadsEveryFieldAtItsPlaceAndWidth) {
  InterfaceBlock block = {};
  std::memset(&block, 0x41, sizeof block);  // no NUL anywhere
  block.StructLength = 0xFFFFFFFF;
  block.ProgramVersion = 0x0405;
  block.NetworkMode = 255;
  block.SignalDbm = -75;
  block.UpSpeed = 123456;
  std::strcpy(block.Plmn, "");
  std::strcpy(block.Message, "Connected");
  Snapshot snapshot;
  ASSERT_TRUE(ReadFields(BlockView(&block), &snapshot));

  EXPECT_EQ(snapshot.Number("StructLength"), 4294967295);
  EXPECT_EQ(snapshot.Number("ProgramVersion"), 0x0405);
  EXPECT_EQ(snapshot.Number("NetworkMode"), 255);
  EXPECT_EQ(snapshot.Number("SignalDbm"), -75);
  EXPECT_EQ(snapshot.Number("UpSpeed"), 123456);
  EXPECT_EQ(snapshot.Number("ProcessCounter"), 0x41414141);
  EXPECT_EQ(snapshot.Number("SignalPercent"), 0x41);
  // Texts without a NUL take their whole width and nothing beyond it.
  EXPECT_EQ(snapshot.Texts[0], std::string(32, 'A'));  // NetworkName
  EXPECT_EQ(snapshot.Texts[1], "");                    // Plmn
  EXPECT_EQ(snapshot.Texts[3], std::string(5, 'A'));   // CellId
  EXPECT_EQ(snapshot.Texts[4], "Connected");           // Message
  EXPECT_EQ(snapshot.Texts[6], std::string(33, 'A'));  // ErrorMessage
}

TEST(SnapshotTest, FieldTablesFollowTheBlock) {
  const char* const numbers[] = {
      "StructLength",  "StructVersion",      "ProgramVersion", "ProcessCounter",
      "TotalVolumeKB", "TotalOnlineMinutes", "OnlineSeconds",  "OfflineSeconds",
      "UpSpeed",       "DownSpeed",          "NetworkMode",    "SignalStrength",
      "SignalPercent", "SignalDbm"};
  const char* const texts[] = {"NetworkName", "Plmn",    "Lac",
                               "CellId",      "Message", "MiniMessage",
                               "ErrorMessage"};
  ASSERT_EQ(std::size(numbers), NumberFields.size());
  ASSERT_EQ(std::size(texts), TextFields.size());
  for (std::size_t i = 0; i < NumberFields.size(); ++i) {
    EXPECT_STREQ(NumberFields[i].Name, numbers[i]);
  }
  for (std::size_t i = 0; i < TextFields.size(); ++i) {
    EXPECT_STREQ(TextFields[i].Name, texts[i]);
  }
}

/// Serves snapshots that differ in one number until `steady_from`, then the
/// same one; counts the reads.
struct MovingBlock {
  int steady_from;
  int fault_at = -1;
  int reads = 0;
  bool operator()(Snapshot* snapshot) {
    const int read = reads++;
    if (read == fault_at) return false;
    *snapshot = Snapshot();
    snapshot->Numbers[6] = read < steady_from ? read : steady_from;
    return true;
  }
};

TEST(SnapshotTest, TakesTheFirstTwoReadsInARowThatAgree) {
  const struct {
    int steady_from, tries;
    SnapshotOutcome outcome;
    int reads;
    int64_t value;
  } cases[] = {
      {0, 50, SnapshotOutcome::Steady, 2, 0},     // still block: two reads
      {5, 50, SnapshotOutcome::Steady, 7, 5},     // settles after five moves
      {48, 50, SnapshotOutcome::Steady, 50, 48},  // agrees on the last try
      {49, 50, SnapshotOutcome::Moving, 50, 49},  // never agrees: the last
  };
  for (const auto& c : cases) {
    MovingBlock block{c.steady_from};
    Snapshot snapshot;
    EXPECT_EQ(ReadSnapshot(std::ref(block), &snapshot, c.tries), c.outcome)
        << c.steady_from;
    EXPECT_EQ(block.reads, c.reads) << c.steady_from;
    EXPECT_EQ(snapshot.Numbers[6], c.value) << c.steady_from;
  }
}

TEST(SnapshotTest, AFaultOnAnyReadEndsTheSnapshot) {
  for (int fault_at : {0, 1, 3}) {
    MovingBlock block{10, fault_at};
    Snapshot snapshot;
    EXPECT_EQ(ReadSnapshot(std::ref(block), &snapshot),
              SnapshotOutcome::Faulted);
    EXPECT_EQ(block.reads, fault_at + 1);
  }
}

}  // namespace
}  // namespace kovrel
