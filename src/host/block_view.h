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
#include "host/mapping.h"

namespace kovrel {

/// The shared object behind a view, as far as users of the view ask it.
class BlockObject {
 public:
  /// False once the object is smaller than the block.
  virtual bool HoldsBlock() const = 0;
  /// The lock through which Kovrel's programs take turns on Command/Reply.
  virtual LockOutcome TryLockExchange() const = 0;
  virtual void UnlockExchange() const = 0;

 protected:
  ~BlockObject() = default;
};

class BlockView {
 public:
  /// `object`, when given, is asked before each use of the view; a block in
  /// plain memory has none, never shrinks and needs no turns.
  explicit BlockView(volatile InterfaceBlock* block,
                     const BlockObject* object = nullptr)
      : block_(block), object_(object) {}

  /// False when the object has shrunk below the block. A shrink inside the
  /// view's first page raises no fault at all: the pages left just read
  /// zeros past the end, so each use of the view asks first (POSIX: one
  /// fstat).
  bool Intact() const { return object_ == nullptr || object_->HoldsBlock(); }

  /// The object behind the view, or null.
  const BlockObject* object() const { return object_; }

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

  /// The fields of the table that `wanted` picks, each read as LoadField or
  /// ReadField reads it but all under one guard, into `numbers` and `texts`
  /// (BlockFieldCount each) by the table's index; false when the memory
  /// faulted, and then some may have been read.
  bool ReadFields(bool (*wanted)(const BlockField&), int64_t* numbers,
                  std::string* texts) const;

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
  const BlockObject* object_;
};

}  // namespace kovrel

#endif  // KOVREL_HOST_BLOCK_VIEW_H_
