#include "block_fields.h"

#include <atomic>
#include <cstring>

#include "sim_text.h"

namespace kovrel {
namespace sim {
namespace {

#define KOVREL_SIM_FIELD(name, kind)                                     \
  FieldInfo {                                                            \
#name, offsetof(InterfaceBlock, name), sizeof(InterfaceBlock::name), \
        FieldKind::kind                                                  \
  }

bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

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

bool ParseNumberValue(const FieldInfo& field, const std::string& value,
                      uint32_t* number, std::string* err) {
  const uint64_t raw_max = field.Width == 4   ? 0xFFFFFFFFu
                           : field.Width == 2 ? 0xFFFFu
                                              : 0xFFu;
  const bool is_hex = value.size() > 2 && value[0] == '0' &&
                      (value[1] == 'x' || value[1] == 'X');
  uint64_t parsed = 0;
  if (field.Kind == FieldKind::Signed && !is_hex) {
    // Decimal for a signed field means the signed value, stored as its
    // two's complement bits.
    const bool negative = !value.empty() && value[0] == '-';
    const std::string digits = negative ? value.substr(1) : value;
    const uint64_t half = (raw_max + 1) / 2;
    const bool decimal =
        digits.find_first_not_of("0123456789") == std::string::npos;
    if (!decimal ||
        !ParseUnsigned(digits, negative ? half : half - 1, &parsed, err)) {
      *err = std::string(field.Name) + ": \"" + value +
             "\" is not a number from -" + std::to_string(half) + " to " +
             std::to_string(half - 1);
      return false;
    }
    *number = static_cast<uint32_t>((negative ? raw_max + 1 - parsed : parsed) &
                                    raw_max);
    return true;
  }
  if (!ParseUnsigned(value, raw_max, &parsed, err)) {
    *err = std::string(field.Name) + ": " + *err;
    return false;
  }
  *number = static_cast<uint32_t>(parsed);
  return true;
}

const std::vector<const char*> kDefaultSettings = {
    "StructLength=984",
    "StructVersion=1",
    "ProgramVersion=0x0405",
    "ProcessCounter=42",
    "TotalVolumeKB=1234567",
    "TotalOnlineMinutes=4321",
    "OnlineSeconds=3725",
    "OfflineSeconds=17",
    "UpSpeed=123456",
    "DownSpeed=460800",
    "NetworkMode=2",
    "SignalStrength=21",
    "SignalPercent=68",
    "SignalDbm=-71",
    "NetworkName=Sim Network",
    "Plmn=00101",
    "Lac=4F2A",
    "CellId=B1C3",
    "Message=Connected",
    "MiniMessage=Online",
    "ErrorMessage=No error",
};

const std::vector<const char*> kDemoSettings = {
    "StructLength=984",
    "StructVersion=1",
    "ProgramVersion=0x0405",
    "ProcessCounter=1",
    "TotalVolumeKB=52800",
    "TotalOnlineMinutes=1310",
    "OnlineSeconds=0",
    "OfflineSeconds=4",
    "UpSpeed=48213",
    "DownSpeed=312577",
    "NetworkMode=2",
    "SignalStrength=19",
    "SignalPercent=61",
    "SignalDbm=-75",
    "NetworkName=Demo Mobile",
    "Plmn=26201",
    "Lac=1A2B",
    "CellId=3C4D",
    "Message=Connected to Demo Mobile",
    "MiniMessage=Online",
    "ErrorMessage=",
};

}  // namespace

const std::vector<FieldInfo>& Fields() {
  static const std::vector<FieldInfo> fields = {
      KOVREL_SIM_FIELD(StructLength, Unsigned),
      KOVREL_SIM_FIELD(StructVersion, Unsigned),
      KOVREL_SIM_FIELD(ProgramVersion, Unsigned),
      KOVREL_SIM_FIELD(Command, Text),
      KOVREL_SIM_FIELD(ProcessCounter, Unsigned),
      KOVREL_SIM_FIELD(TotalVolumeKB, Unsigned),
      KOVREL_SIM_FIELD(TotalOnlineMinutes, Unsigned),
      KOVREL_SIM_FIELD(OnlineSeconds, Unsigned),
      KOVREL_SIM_FIELD(OfflineSeconds, Unsigned),
      KOVREL_SIM_FIELD(UpSpeed, Unsigned),
      KOVREL_SIM_FIELD(DownSpeed, Unsigned),
      KOVREL_SIM_FIELD(NetworkMode, Unsigned),
      KOVREL_SIM_FIELD(SignalStrength, Unsigned),
      KOVREL_SIM_FIELD(SignalPercent, Unsigned),
      KOVREL_SIM_FIELD(SignalDbm, Signed),
      KOVREL_SIM_FIELD(NetworkName, Text),
      KOVREL_SIM_FIELD(Plmn, Text),
      KOVREL_SIM_FIELD(Lac, Text),
      KOVREL_SIM_FIELD(CellId, Text),
      KOVREL_SIM_FIELD(Message, Text),
      KOVREL_SIM_FIELD(MiniMessage, Text),
      KOVREL_SIM_FIELD(ErrorMessage, Text),
      KOVREL_SIM_FIELD(Reply, Text),
  };
  return fields;
}

#undef KOVREL_SIM_FIELD

const FieldInfo* FindField(const std::string& name) {
  for (const FieldInfo& field : Fields()) {
    if (SameName(name, field.Name)) return &field;
  }
  return nullptr;
}

bool ParseFieldSetting(const std::string& setting, BlockEdit* edit,
                       std::string* err) {
  std::string name, value;
  if (!SplitSetting(setting, &name, &value, err)) return false;
  const FieldInfo* field = FindField(name);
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

void ApplySettings(volatile InterfaceBlock* block,
                   const std::vector<const char*>& settings) {
  for (const char* setting : settings) {
    BlockEdit edit;
    std::string err;
    if (ParseFieldSetting(setting, &edit, &err)) ApplyEdit(block, edit);
  }
}

const std::vector<const char*>& DefaultSettings() { return kDefaultSettings; }
const std::vector<const char*>& DemoSettings() { return kDemoSettings; }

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
