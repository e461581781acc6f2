#include "host/block_view.h"

#include <cstddef>
#include <cstdint>

namespace kovrel {

namespace {

/// One number field, with one aligned load of its width: every number field
/// sits at a multiple of its width.
int64_t LoadNumber(const volatile InterfaceBlock* block,
                   const BlockField& field) {
  const volatile uint8_t* at =
      reinterpret_cast<const volatile uint8_t*>(block) + field.Offset;
  const bool is_signed = field.Kind == FieldKind::Signed;
  switch (field.Width) {
    case 4:
      return is_signed
                 ? int64_t{*reinterpret_cast<const volatile int32_t*>(at)}
                 : int64_t{*reinterpret_cast<const volatile uint32_t*>(at)};
    case 2:
      return is_signed
                 ? int64_t{*reinterpret_cast<const volatile int16_t*>(at)}
                 : int64_t{*reinterpret_cast<const volatile uint16_t*>(at)};
    default:
      return is_signed ? int64_t{*reinterpret_cast<const volatile int8_t*>(at)}
                       : int64_t{*at};
  }
}

/// A text field's bytes up to its first NUL into `copy`; their count.
std::size_t CopyText(const volatile InterfaceBlock* block,
                     const BlockField& field, char* copy) {
  const volatile char* source =
      reinterpret_cast<const volatile char*>(block) + field.Offset;
  std::size_t length = 0;
  while (length < field.Width && (copy[length] = source[length]) != '\0') {
    ++length;
  }
  return length;
}

}  // namespace

bool BlockView::LoadField(const BlockField& field, int64_t* value) const {
  int64_t loaded = 0;
  auto body = [&] { loaded = LoadNumber(block_, field); };
  if (!FaultGuarded(block_, InterfaceBlockSize, body)) return false;
  *value = loaded;
  return true;
}

bool BlockView::ReadField(const BlockField& field, std::string* text) const {
  char copy[InterfaceBlockSize];
  std::size_t length = 0;
  auto body = [&] { length = CopyText(block_, field, copy); };
  if (!FaultGuarded(block_, InterfaceBlockSize, body)) return false;
  text->assign(copy, length);
  return true;
}

bool BlockView::ReadFields(bool (*wanted)(const BlockField&), int64_t* numbers,
                           std::string* texts) const {
  // Each text at its own offset: the fields do not overlap.
  char copy[InterfaceBlockSize];
  std::size_t lengths[BlockFieldCount] = {};
  auto body = [&] {
    for (std::size_t i = 0; i < BlockFieldCount; ++i) {
      const BlockField& field = BlockFields[i];
      if (!wanted(field)) continue;
      if (field.Kind == FieldKind::Text) {
        lengths[i] = CopyText(block_, field, copy + field.Offset);
      } else {
        numbers[i] = LoadNumber(block_, field);
      }
    }
  };
  if (!FaultGuarded(block_, InterfaceBlockSize, body)) return false;
  for (std::size_t i = 0; i < BlockFieldCount; ++i) {
    const BlockField& field = BlockFields[i];
    if (field.Kind == FieldKind::Text && wanted(field)) {
      texts[i].assign(copy + field.Offset, lengths[i]);
    }
  }
  return true;
}

bool BlockView::ReplyHasBegun(bool* begun) const {
  char first = 0;
  const volatile char* reply = block_->Reply;
  auto body = [&] { first = reply[0]; };
  if (!FaultGuarded(block_, InterfaceBlockSize, body)) return false;
  *begun = first != '\0';
  return true;
}

bool BlockView::ClearReply() {
  // A mapped view is page-aligned, so Reply (offset 384, 600 bytes) takes 75
  // aligned 8-byte stores; a block elsewhere in memory may be aligned less.
  static_assert(offsetof(InterfaceBlock, Reply) % 8 == 0 && ReplySize % 8 == 0,
                "Reply is cleared in 8-byte words");
  volatile char* reply = block_->Reply;
  auto body = [&] {
    if (reinterpret_cast<std::uintptr_t>(reply) % 8 == 0) {
      volatile uint64_t* words = reinterpret_cast<volatile uint64_t*>(reply);
      for (std::size_t i = 0; i < ReplySize / 8; ++i) words[i] = 0;
    } else {
      for (std::size_t i = 0; i < ReplySize; ++i) reply[i] = 0;
    }
  };
  return FaultGuarded(block_, InterfaceBlockSize, body);
}

bool BlockView::WriteCommandText(const char* text, std::size_t size) {
  if (size >= CommandSize) return false;
  volatile char* command = block_->Command;
  auto body = [&] {
    for (std::size_t i = 0; i < size; ++i) command[i] = text[i];
  };
  return FaultGuarded(block_, InterfaceBlockSize, body);
}

bool BlockView::EndCommand(std::size_t size) {
  if (size >= CommandSize) return false;
  volatile char* command = block_->Command;
  auto body = [&] { command[size] = '\0'; };
  return FaultGuarded(block_, InterfaceBlockSize, body);
}

}  // namespace kovrel
