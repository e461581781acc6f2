#include "ctl/snapshot.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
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

  EXPECT_EQ(snapshot.Number(offsetof(InterfaceBlock, StructLength)),
            4294967295);
  EXPECT_EQ(snapshot.Number(offsetof(InterfaceBlock, ProgramVersion)), 0x0405);
  EXPECT_EQ(snapshot.Number(offsetof(InterfaceBlock, NetworkMode)), 255);
  EXPECT_EQ(snapshot.Number(offsetof(InterfaceBlock, SignalDbm)), -75);
  EXPECT_EQ(snapshot.Number(offsetof(InterfaceBlock, UpSpeed)), 123456);
  EXPECT_EQ(snapshot.Number(offsetof(InterfaceBlock, ProcessCounter)),
            0x41414141);
  EXPECT_EQ(snapshot.Number(offsetof(InterfaceBlock, SignalPercent)), 0x41);
  // Texts without a NUL take their whole width and nothing beyond it.
  EXPECT_EQ(snapshot.Text(offsetof(InterfaceBlock, NetworkName)),
            std::string(32, 'A'));
  EXPECT_EQ(snapshot.Text(offsetof(InterfaceBlock, Plmn)), "");
  EXPECT_EQ(snapshot.Text(offsetof(InterfaceBlock, CellId)),
            std::string(5, 'A'));
  EXPECT_EQ(snapshot.Text(offsetof(InterfaceBlock, Message)), "Connected");
  EXPECT_EQ(snapshot.Text(offsetof(InterfaceBlock, ErrorMessage)),
            std::string(33, 'A'));
}

TEST(SnapshotTest, HoldsEveryFieldButTheCommandExchange) {
  std::vector<std::string> held;
  for (const BlockField& field : BlockFields) {
    if (!InSnapshot(field)) held.push_back(field.Name);
  }
  EXPECT_EQ(held, (std::vector<std::string>{"Command", "Reply"}));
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
