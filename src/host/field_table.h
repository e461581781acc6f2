// The block's named fields as data: name, offset, width and kind, taken from
// InterfaceBlock itself. Whoever shows, sets or varies every field (the
// snapshot and its formats, the stand-in host's settings, churn and demo)
// walks this table instead of naming the fields again.
#ifndef KOVREL_HOST_FIELD_TABLE_H_
#define KOVREL_HOST_FIELD_TABLE_H_

#include <cstddef>
#include <string>

#include "host/interface_block.h"

namespace kovrel {

enum class FieldKind { Unsigned, Signed, Text };

struct BlockField {
  const char* Name;  // as in InterfaceBlock
  std::size_t Offset;
  std::size_t Width;  // bytes: 1, 2 or 4 for a number
  FieldKind Kind;
  /// Command and Reply: the command exchange's, not statistics.
  bool Exchange;
};

#define KOVREL_BLOCK_FIELD(name, kind, exchange)                         \
  BlockField {                                                           \
#name, offsetof(InterfaceBlock, name), sizeof(InterfaceBlock::name), \
        FieldKind::kind, exchange                                        \
  }

/// Every named field, in layout order; the reserved ranges are no fields.
inline constexpr BlockField BlockFields[] = {
    KOVREL_BLOCK_FIELD(StructLength, Unsigned, false),
    KOVREL_BLOCK_FIELD(StructVersion, Unsigned, false),
    KOVREL_BLOCK_FIELD(ProgramVersion, Unsigned, false),
    KOVREL_BLOCK_FIELD(Command, Text, true),
    KOVREL_BLOCK_FIELD(ProcessCounter, Unsigned, false),
    KOVREL_BLOCK_FIELD(TotalVolumeKB, Unsigned, false),
    KOVREL_BLOCK_FIELD(TotalOnlineMinutes, Unsigned, false),
    KOVREL_BLOCK_FIELD(OnlineSeconds, Unsigned, false),
    KOVREL_BLOCK_FIELD(OfflineSeconds, Unsigned, false),
    KOVREL_BLOCK_FIELD(UpSpeed, Unsigned, false),
    KOVREL_BLOCK_FIELD(DownSpeed, Unsigned, false),
    KOVREL_BLOCK_FIELD(NetworkMode, Unsigned, false),
    KOVREL_BLOCK_FIELD(SignalStrength, Unsigned, false),
    KOVREL_BLOCK_FIELD(SignalPercent, Unsigned, false),
    KOVREL_BLOCK_FIELD(SignalDbm, Signed, false),
    KOVREL_BLOCK_FIELD(NetworkName, Text, false),
    KOVREL_BLOCK_FIELD(Plmn, Text, false),
    KOVREL_BLOCK_FIELD(Lac, Text, false),
    KOVREL_BLOCK_FIELD(CellId, Text, false),
    KOVREL_BLOCK_FIELD(Message, Text, false),
    KOVREL_BLOCK_FIELD(MiniMessage, Text, false),
    KOVREL_BLOCK_FIELD(ErrorMessage, Text, false),
    KOVREL_BLOCK_FIELD(Reply, Text, true),
};

#undef KOVREL_BLOCK_FIELD

/// The ranges no field covers, in layout order.
struct ReservedRange {
  std::size_t Offset;
  std::size_t Size;
};
inline constexpr ReservedRange ReservedRanges[] = {
    {offsetof(InterfaceBlock, Reserved1), sizeof(InterfaceBlock::Reserved1)},
    {offsetof(InterfaceBlock, Reserved2), sizeof(InterfaceBlock::Reserved2)},
    {offsetof(InterfaceBlock, Reserved3), sizeof(InterfaceBlock::Reserved3)},
};

constexpr std::size_t BlockFieldCount =
    sizeof BlockFields / sizeof BlockFields[0];

/// The field at `offset`; null when no field begins there.
const BlockField* FieldAt(std::size_t offset);

/// The field of that name in any letter case (ASCII), or null.
const BlockField* FindField(const std::string& name);

/// The table's index of `field`, which must be one of its entries.
inline std::size_t FieldIndex(const BlockField& field) {
  return static_cast<std::size_t>(&field - BlockFields);
}

}  // namespace kovrel

#endif  // KOVREL_HOST_FIELD_TABLE_H_
