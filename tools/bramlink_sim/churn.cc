#include "churn.h"

namespace kovrel {
namespace sim {
namespace {

constexpr uint64_t kNumberCycle = 8;
constexpr uint64_t kTextCycle = 6;

uint32_t WidthMask(std::size_t width) {
  return width >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * width)) - 1;
}

/// A byte that IsChurnTextByte accepts, above 0x7F when `high`.
uint8_t TextByte(SimRandom* random, bool high) {
  if (high) return static_cast<uint8_t>(0x80 + random->Below(0x80));
  for (;;) {
    const uint8_t byte = static_cast<uint8_t>(1 + random->Below(0x7F));
    if (IsChurnTextByte(byte)) return byte;
  }
}

}  // namespace

bool IsChurnTextByte(uint8_t byte) {
  return byte != 0 && byte != '\r' && byte != '\n' && byte != ChurnMarker;
}

uint32_t ChurnNumber(std::size_t width, uint64_t step, SimRandom* random) {
  const uint32_t mask = WidthMask(width);
  const uint32_t top = (mask >> 1) + 1;
  switch (step % kNumberCycle) {
    case 0:
      return mask;
    case 1:
      return 0;
    case 2:
      return top;
    case 3:
      return mask >> 1;
    case 4:
      return random->Next() & mask;
    case 5:  // whole kBytes for the rates
      return (random->Below(4294968) * 1000u) & mask;
    case 6:
      return random->Below(2000) & mask;
    default:  // the network modes and their neighbours
      return random->Below(4);
  }
}

std::string ChurnText(std::size_t width, uint64_t step, SimRandom* random) {
  std::string text;
  switch (step % kTextCycle) {
    case 0:  // empty
      break;
    case 1: {  // a short printable text
      const std::size_t size =
          1 + random->Below(static_cast<uint32_t>(width > 1 ? width - 1 : 1));
      while (text.size() < size) {
        const uint8_t byte = static_cast<uint8_t>(0x20 + random->Below(0x5F));
        text.push_back(static_cast<char>(byte));
      }
      break;
    }
    case 2:  // the full width without NUL
      while (text.size() < width)
        text.push_back(static_cast<char>(TextByte(random, random->Below(2))));
      break;
    case 3: {  // high bytes, up to the full width
      const std::size_t size = 1 + random->Below(static_cast<uint32_t>(width));
      while (text.size() < size)
        text.push_back(static_cast<char>(TextByte(random, true)));
      break;
    }
    case 4: {  // any length, any text byte
      const std::size_t size = random->Below(static_cast<uint32_t>(width + 1));
      while (text.size() < size)
        text.push_back(static_cast<char>(TextByte(random, random->Below(2))));
      break;
    }
    default:  // the full width of control bytes and blanks
      while (text.size() < width) {
        const uint8_t byte = static_cast<uint8_t>(1 + random->Below(0x20));
        if (IsChurnTextByte(byte)) text.push_back(static_cast<char>(byte));
      }
  }
  if (text.size() < width) {
    text.push_back('\0');
    // Behind the NUL: text bytes that a reader going too far would show.
    while (text.size() < width)
      text.push_back(static_cast<char>(TextByte(random, random->Below(2))));
  }
  return text;
}

std::string ChurnReply(SimRandom* random) {
  std::size_t size;
  switch (random->Below(8)) {
    case 0:
      size = ReplySize;
      break;
    case 1:
      size = 1;
      break;
    default:
      size = 1 + random->Below(ReplySize);
  }
  std::string text;
  text.reserve(size);
  while (text.size() < size)
    text.push_back(static_cast<char>(TextByte(random, random->Below(2))));
  return text;
}

void ChurnRound(volatile InterfaceBlock* block, uint64_t round,
                SimRandom* random) {
  volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(block);
  uint64_t place = 0;
  for (const BlockField& field : BlockFields) {
    // Command is the console's; Reply is written only as an answer.
    if (field.Exchange) continue;
    const uint64_t step = round + place++;
    volatile uint8_t* at = bytes + field.Offset;
    if (field.Kind == FieldKind::Text) {
      const std::string text = ChurnText(field.Width, step, random);
      for (std::size_t i = 0; i < field.Width; ++i)
        at[i] = static_cast<uint8_t>(text[i]);
      continue;
    }
    StoreNumber(at, field.Width, ChurnNumber(field.Width, step, random));
  }
}

void ChurnMarkUnused(volatile InterfaceBlock* block, std::size_t tail_size) {
  volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(block);
  for (const ReservedRange& range : ReservedRanges) {
    for (std::size_t i = 0; i < range.Size; ++i)
      bytes[range.Offset + i] = ChurnMarker;
  }
  for (std::size_t i = 0; i < tail_size; ++i)
    bytes[InterfaceBlockSize + i] = ChurnMarker;
}

}  // namespace sim
}  // namespace kovrel
