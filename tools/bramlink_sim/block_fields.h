// The stand-in host's side of the shared block: edits made from
// "FIELD=VALUE" (fields from the host layer's table) and "OFFSET=HEX", the
// starting values, and the few reads and writes of the command exchange.
// Another process writes the block at any moment, so every access here is
// volatile, each number with one access of its width.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_BLOCK_FIELDS_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_BLOCK_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/field_table.h"
#include "host/interface_block.h"

namespace kovrel {
namespace sim {

/// One change to the block: a number stored with one access of its width,
/// or bytes stored one by one.
struct BlockEdit {
  std::size_t Offset = 0;
  std::size_t NumberWidth = 0;  // 1, 2 or 4 for a number; 0 for bytes
  uint32_t Number = 0;
  std::string Bytes;
};

/// "FIELD=VALUE": numbers in decimal (a minus sign only for SignalDbm) or
/// 0x hex, in the field's range (hex gives SignalDbm's raw 16 bits); texts
/// with escapes, at most the field's width, a NUL behind when shorter.
bool ParseFieldSetting(const std::string& setting, BlockEdit* edit,
                       std::string* err);

/// "OFFSET=HEX": raw bytes at a block offset; they must end inside the block.
bool ParseBytesSetting(const std::string& setting, BlockEdit* edit,
                       std::string* err);

void ApplyEdit(volatile InterfaceBlock* block, const BlockEdit& edit);

/// Stores a number field of `width` bytes (1, 2 or 4) with one access of
/// that width, so a reader never sees half of it; `at` is aligned to it.
void StoreNumber(volatile uint8_t* at, std::size_t width, uint32_t value);

/// A built-in starting value: the field at `Offset` gets `Value`, written as
/// --set takes it.
struct Setting {
  std::size_t Offset;
  const char* Value;
};

/// "FIELD=VALUE", as --set takes it and --help shows it.
std::string SettingText(const Setting& setting);

/// Applies settings that are known to be valid (the built-in tables).
void ApplySettings(volatile InterfaceBlock* block,
                   const std::vector<Setting>& settings);

/// The built-in starting values, in layout order.
const std::vector<Setting>& DefaultSettings();
const std::vector<Setting>& DemoSettings();

/// Command's text: its bytes up to the first NUL, all 100 without one.
std::string ReadCommand(const volatile InterfaceBlock* block);

bool ReplyIsEmpty(const volatile InterfaceBlock* block);

/// Writes a reply (cut to 600 bytes) with its NUL when shorter. The first
/// byte goes last: a reader that sees it finds the rest already in place.
void WriteReply(volatile InterfaceBlock* block, const std::string& text);

/// Writes a text from the field's first byte, cut to the field, and a NUL
/// behind it when shorter.
void StoreText(volatile char* field, std::size_t width,
               const std::string& text);
template <std::size_t N>
void StoreText(volatile char (&field)[N], const std::string& text) {
  StoreText(field, N, text);
}

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_BLOCK_FIELDS_H_
