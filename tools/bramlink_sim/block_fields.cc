#include "block_fields.h"

#include <atomic>
#include <cstring>
#include <optional>

#include "io/number_text.h"
#include "sim_text.h"

namespace kovrel {
namespace sim {
namespace {

bool SplitSetting(const std::string& setting, std::string* key,
                  std::string* value, std::string* err) {
  const std::size_t equals = setting.find('=');
  if (equals == std::string::npos || equals == 0) {
    *err = "\"" + setting + "\" is not of the form NAME=VALUE";
    return false;
  }
  *key = setting.substr(0, equals);
  *value = setting.substr(equals + 1);
  return true;
}

bool ParseNumberValue(const BlockField& field, const std::string& value,
                      uint32_t* number, std::string* err) {
  const uint64_t raw_max = field.Width == 4   ? 0xFFFFFFFFu
                           : field.Width == 2 ? 0xFFFFu
                                              : 0xFFu;
  const bool is_hex = value.size() > 2 && value[0] == '0' &&
                      (value[1] == 'x' || value[1] == 'X');
  if (field.Kind == FieldKind::Signed && !is_hex) {
    // Decimal for a signed field means the signed value, stored as its
    // two's complement bits.
    const bool negative = !value.empty() && value[0] == '-';
    const std::string digits = negative ? value.substr(1) : value;
    const uint64_t half = (raw_max + 1) / 2;
    const std::optional<uint64_t> magnitude =
        ParseDigits(digits, 10, negative ? half : half - 1);
    if (!magnitude) {
      *err = std::string(field.Name) + ": \"" + value +
             "\" is not a number from -" + std::to_string(half) + " to " +
             std::to_string(half - 1);
      return false;
    }
    *number = static_cast<uint32_t>(
        (negative ? raw_max + 1 - *magnitude : *magnitude) & raw_max);
    return true;
  }
  uint64_t parsed = 0;
  if (!ParseUnsigned(value, raw_max, &parsed, err)) {
    *err = std::string(field.Name) + ": " + *err;
    return false;
  }
  *number = static_cast<uint32_t>(parsed);
  return true;
}

const std::vector<Setting> kDefaultSettings = {
    {offsetof(InterfaceBlock, StructLength), "984"},
    {offsetof(InterfaceBlock, StructVersion), "1"},
    {offsetof(InterfaceBlock, ProgramVersion), "0x0405"},
    {offsetof(InterfaceBlock, ProcessCounter), "42"},
    {offsetof(InterfaceBlock, TotalVolumeKB), "1234567"},
    {offsetof(InterfaceBlock, TotalOnlineMinutes), "4321"},
    {offsetof(InterfaceBlock, OnlineSeconds), "3725"},
    {offsetof(InterfaceBlock, OfflineSeconds), "17"},
    {offsetof(InterfaceBlock, UpSpeed), "123456"},
    {offsetof(InterfaceBlock, DownSpeed), "460800"},
    {offsetof(InterfaceBlock, NetworkMode), "2"},
    {offsetof(InterfaceBlock, SignalStrength), "21"},
    {offsetof(InterfaceBlock, SignalPercent), "68"},
    {offsetof(InterfaceBlock, SignalDbm), "-71"},
    {offsetof(InterfaceBlock, NetworkName), "Sim Network"},
    {offsetof(InterfaceBlock, Plmn), "00101"},
    {offsetof(InterfaceBlock, Lac), "4F2A"},
    {offsetof(InterfaceBlock, CellId), "B1C3"},
    {offsetof(InterfaceBlock, Message), "Connected"},
    {offsetof(InterfaceBlock, MiniMessage), "Online"},
    {offsetof(InterfaceBlock, ErrorMessage), "No error"},
};

const std::vector<Setting> kDemoSettings = {
    {offsetof(InterfaceBlock, StructLength), "984"},
    {offsetof(InterfaceBlock, StructVersion), "1"},
    {offsetof(InterfaceBlock, ProgramVersion), "0x0405"},
    {offsetof(InterfaceBlock, ProcessCounter), "1"},
    {offsetof(InterfaceBlock, TotalVolumeKB), "52800"},
    {offsetof(InterfaceBlock, TotalOnlineMinutes), "1310"},
    {offsetof(InterfaceBlock, OnlineSeconds), "0"},
    {offsetof(InterfaceBlock, OfflineSeconds), "4"},
    {offsetof(InterfaceBlock, UpSpeed), "48213"},
    {offsetof(InterfaceBlock, DownSpeed), "312577"},
    {offsetof(InterfaceBlock, NetworkMode), "2"},
    {offsetof(InterfaceBlock, SignalStrength), "19"},
    {offsetof(InterfaceBlock, SignalPercent), "61"},
    {offsetof(InterfaceBlock, SignalDbm), "-75"},
    {offsetof(InterfaceBlock, NetworkName), "Demo Mobile"},
    {offsetof(InterfaceBlock, Plmn), "26201"},
    {offsetof(InterfaceBlock, Lac), "1A2B"},
    {offsetof(InterfaceBlock, CellId), "3C4D"},
    {offsetof(InterfaceBlock, Message), "Connected to Demo Mobile"},
    {offsetof(InterfaceBlock, MiniMessage), "Online"},
    {offsetof(InterfaceBlock, ErrorMessage), ""},
};

}  // namespace

bool ParseFieldSetting(const std::string& setting, BlockEdit* edit,
                       std::string* err) {
  std::string name, value;
  if (!SplitSetting(setting, &name, &value, err)) return false;
  const BlockField* field = FindField(name);
  if (field == nullptr) {
    *err = "no field named \"" + name + "\"";
    return false;
  }
  BlockEdit result;
  result.Offset = field->Offset;
  if (field->Kind == FieldKind::Text) {
    if (!ParseEscapes(value, &result.Bytes, err)) {
      *err = std::string(field->Name) + ": " + *err;
      return false;
    }
    if (result.Bytes.size() > field->Width) {
      *err = std::string(field->Name) + ": the text has " +
             std::to_string(result.Bytes.size()) + " bytes, the field " +
             std::to_string(field->Width);
      return false;
    }
    if (result.Bytes.size() < field->Width) result.Bytes.push_back('\0');
  } else {
    result.NumberWidth = field->Width;
    if (!ParseNumberValue(*field, value, &result.Number, err)) return false;
  }
  *edit = result;
  return true;
}

bool ParseBytesSetting(const std::string& setting, BlockEdit* edit,
                       std::string* err) {
  std::string offset_text, hex;
  if (!SplitSetting(setting, &offset_text, &hex, err)) return false;
  uint64_t offset = 0;
  if (!ParseUnsigned(offset_text, InterfaceBlockSize - 1, &offset, err)) {
    *err = "offset " + *err;
    return false;
  }
  BlockEdit result;
  result.Offset = static_cast<std::size_t>(offset);
  if (!ParseHexBytes(hex, &result.Bytes, err)) return false;
  if (result.Bytes.size() > InterfaceBlockSize - result.Offset) {
    *err = std::to_string(result.Bytes.size()) + " bytes at offset " +
           std::to_string(offset) + " run past the block's end (984)";
    return false;
  }
  *edit = result;
  return true;
}

void ApplyEdit(volatile InterfaceBlock* block, const BlockEdit& edit) {
  volatile uint8_t* at =
      reinterpret_cast<volatile uint8_t*>(block) + edit.Offset;
  if (edit.NumberWidth != 0) {
    StoreNumber(at, edit.NumberWidth, edit.Number);
    return;
  }
  for (std::size_t i = 0; i < edit.Bytes.size(); ++i) {
    at[i] = static_cast<uint8_t>(edit.Bytes[i]);
  }
}

void StoreNumber(volatile uint8_t* at, std::size_t width, uint32_t value) {
  // Every number field sits at a multiple of its width, so these stores
  // are aligned single accesses.
  switch (width) {
    case 4:
      *reinterpret_cast<volatile uint32_t*>(at) = value;
      return;
    case 2:
      *reinterpret_cast<volatile uint16_t*>(at) = static_cast<uint16_t>(value);
      return;
    default:
      *at = static_cast<uint8_t>(value);
  }
}

std::string SettingText(const Setting& setting) {
  return std::string(FieldAt(setting.Offset)->Name) + "=" + setting.Value;
}

void ApplySettings(volatile InterfaceBlock* block,
                   const std::vector<Setting>& settings) {
  for (const Setting& setting : settings) {
    BlockEdit edit;
    std::string err;
    if (ParseFieldSetting(SettingText(setting), &edit, &err)) {
      ApplyEdit(block, edit);
    }
  }
}

const std::vector<Setting>& DefaultSettings() { return kDefaultSettings; }
const std::vector<Setting>& DemoSettings() { return kDemoSettings; }

std::string ReadCommand(const volatile InterfaceBlock* block) {
  std::string text;
  for (std::size_t i = 0; i < CommandSize; ++i) {
    const char c = block->Command[i];
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

bool ReplyIsEmpty(const volatile InterfaceBlock* block) {
  return block->Reply[0] == '\0';
}

void WriteReply(volatile InterfaceBlock* block, const std::string& text) {
  const std::size_t size = text.size() < ReplySize ? text.size() : ReplySize;
  if (size == 0) {
    block->Reply[0] = '\0';
    return;
  }
  for (std::size_t i = 1; i < size; ++i) block->Reply[i] = text[i];
  if (size < ReplySize) block->Reply[size] = '\0';
  // Volatile keeps the compiler's order; the fence keeps the processor's.
  std::atomic_thread_fence(std::memory_order_release);
  block->Reply[0] = text[0];
}

void StoreText(volatile char* field, std::size_t width,
               const std::string& text) {
  const std::size_t size = text.size() < width ? text.size() : width;
  for (std::size_t i = 0; i < size; ++i) field[i] = text[i];
  if (size < width) field[size] = '\0';
}

}  // namespace sim
}  // namespace kovrel
