// The only way into the shared block, and the only place that notices a
// block fault: every call returns false when the memory faulted. The manager
// writes the block from its own process at any moment, so every call reads
// or writes memory afresh through volatile accesses, each number with one
// load of its own width, and runs under the fault guard.
#ifndef KOVREL_HOST_BLOCK_VIEW_H_
#define KOVREL_HOST_BLOCK_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/fault_guard.h"
#include "host/field_table.h"
#include "host/interface_block.h"

namespace kovrel {

class BlockView {
 public:
  explicit BlockView(volatile InterfaceBlock* block) : block_(block) {}

  /// Loads one number field; false when the memory faulted.
  template <typename T>
  bool Load(T InterfaceBlock::*field, T* value) const {
    volatile InterfaceBlock* block = block_;
    T loaded{};
    auto body = [&] { loaded = block->*field; };
    if (!FaultGuarded(block_, InterfaceBlockSize, body)) return false;
    *value = loaded;
    return true;
  }

  /// Reads a fixed-width text field: its bytes up to the first NUL, or the
  /// whole width when it holds none. Never looks past the field.
  template <std::size_t N>
  bool ReadText(char (InterfaceBlock::*field)[N], std::string* text) const {
    char copy[N];
    std::size_t length = 0;
    const volatile char* source = block_->*field;
    auto body = [&] {
      while (length < N && (copy[length] = source[length]) != '\0') ++length;
    };
    if (!FaultGuarded(block_, InterfaceBlockSize, body)) return false;
    text->assign(copy, length);
    return true;
  }

  /// A number field of the table, loaded with one access of its width and
  /// widened (sign-extended when Signed); false when the memory faulted.
  bool LoadField(const BlockField& field, int64_t* value) const;

  /// A text field of the table, read as ReadText reads it.
  bool ReadField(const BlockField& field, std::string* text) const;

  /// True when the first byte of Reply is not NUL, i.e. a reply has begun.
  bool ReplyHasBegun(bool* begun) const;

  /// Sets all of Reply to zero.
  bool ClearReply();

  /// Writes the text into Command from its first byte on; false, writing
  /// nothing, when it leaves no room for the NUL.
  bool WriteCommandText(const char* text, std::size_t size);

  /// Writes the NUL that ends a text of `size` bytes in Command.
  bool EndCommand(std::size_t size);

 private:
  volatile InterfaceBlock* block_;
};

}  // namespace kovrel

#endif  // KOVREL_HOST_BLOCK_VIEW_H_
