#include "host/field_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>

namespace kovrel {
namespace {

TEST(FieldTableTest, CoversTheBlockInLayoutOrderBesideTheReservedRanges) {
  // What the table leaves out must be exactly the reserved ranges.
  std::size_t at = 0;
  std::size_t next_reserved = 0;
  for (const BlockField& field : BlockFields) {
    while (next_reserved < std::size(ReservedRanges) &&
           ReservedRanges[next_reserved].Offset == at) {
      at += ReservedRanges[next_reserved++].Size;
    }
    EXPECT_EQ(field.Offset, at) << field.Name;
    if (field.Kind != FieldKind::Text) {
      EXPECT_TRUE(field.Width == 1 || field.Width == 2 || field.Width == 4)
          << field.Name;
      EXPECT_EQ(field.Offset % field.Width, 0u) << field.Name;
    }
    at = field.Offset + field.Width;
  }
  EXPECT_EQ(next_reserved, std::size(ReservedRanges));
  EXPECT_EQ(at, InterfaceBlockSize);
}

TEST(FieldTableTest, FindsAFieldByNameInAnyCaseAndByOffset) {
  const BlockField* dbm = FindField("signaldbm");
  ASSERT_NE(dbm, nullptr);
  EXPECT_EQ(dbm->Offset, offsetof(InterfaceBlock, SignalDbm));
  EXPECT_EQ(dbm->Kind, FieldKind::Signed);
  EXPECT_EQ(FindField("SIGNALDBM"), dbm);
  EXPECT_EQ(FindField("SignalDb"), nullptr);
  EXPECT_EQ(FindField("Reserved1"), nullptr);
  EXPECT_EQ(FieldAt(offsetof(InterfaceBlock, SignalDbm)), dbm);
  EXPECT_EQ(FieldAt(offsetof(InterfaceBlock, SignalDbm) + 1), nullptr);
}

}  // namespace
}  // namespace kovrel
