// The record that the connection manager publishes at the start of its
// named mapping. The layout is a shared-memory format: every field keeps its
// place and width, including the ranges no program touches.
#ifndef KOVREL_HOST_INTERFACE_BLOCK_H_
#define KOVREL_HOST_INTERFACE_BLOCK_H_

#include <cstddef>
#include <cstdint>

namespace kovrel {

constexpr std::size_t InterfaceBlockSize = 984;
constexpr std::size_t CommandSize = 100;
constexpr std::size_t ReplySize = 600;

/// Mirror of the 984-byte block; little-endian, every number at an offset
/// that is a multiple of its width, so natural alignment gives the layout.
struct InterfaceBlock {
  uint32_t StructLength;
  uint16_t StructVersion;
  uint16_t ProgramVersion;  // high byte major, low byte minor
  uint8_t Reserved1[12];
  char Command[CommandSize];
  uint32_t ProcessCounter;
  uint32_t TotalVolumeKB;
  uint32_t TotalOnlineMinutes;
  uint32_t OnlineSeconds;
  uint32_t OfflineSeconds;
  uint32_t UpSpeed;
  uint32_t DownSpeed;
  uint8_t NetworkMode;
  uint8_t SignalStrength;
  uint8_t SignalPercent;
  uint8_t Reserved2;
  int16_t SignalDbm;
  char NetworkName[32];
  char Plmn[7];
  char Lac[5];
  char CellId[5];
  char Message[65];
  char MiniMessage[49];
  char ErrorMessage[33];
  uint8_t Reserved3[34];
  char Reply[ReplySize];
};

static_assert(sizeof(InterfaceBlock) == InterfaceBlockSize, "block size");
static_assert(offsetof(InterfaceBlock, StructLength) == 0, "layout");
static_assert(offsetof(InterfaceBlock, StructVersion) == 4, "layout");
static_assert(offsetof(InterfaceBlock, ProgramVersion) == 6, "layout");
static_assert(offsetof(InterfaceBlock, Reserved1) == 8, "layout");
static_assert(offsetof(InterfaceBlock, Command) == 20, "layout");
static_assert(offsetof(InterfaceBlock, ProcessCounter) == 120, "layout");
static_assert(offsetof(InterfaceBlock, TotalVolumeKB) == 124, "layout");
static_assert(offsetof(InterfaceBlock, TotalOnlineMinutes) == 128, "layout");
static_assert(offsetof(InterfaceBlock, OnlineSeconds) == 132, "layout");
static_assert(offsetof(InterfaceBlock, OfflineSeconds) == 136, "layout");
static_assert(offsetof(InterfaceBlock, UpSpeed) == 140, "layout");
static_assert(offsetof(InterfaceBlock, DownSpeed) == 144, "layout");
static_assert(offsetof(InterfaceBlock, NetworkMode) == 148, "layout");
static_assert(offsetof(InterfaceBlock, SignalStrength) == 149, "layout");
static_assert(offsetof(InterfaceBlock, SignalPercent) == 150, "layout");
static_assert(offsetof(InterfaceBlock, Reserved2) == 151, "layout");
static_assert(offsetof(InterfaceBlock, SignalDbm) == 152, "layout");
static_assert(offsetof(InterfaceBlock, NetworkName) == 154, "layout");
static_assert(offsetof(InterfaceBlock, Plmn) == 186, "layout");
static_assert(offsetof(InterfaceBlock, Lac) == 193, "layout");
static_assert(offsetof(InterfaceBlock, CellId) == 198, "layout");
static_assert(offsetof(InterfaceBlock, Message) == 203, "layout");
static_assert(offsetof(InterfaceBlock, MiniMessage) == 268, "layout");
static_assert(offsetof(InterfaceBlock, ErrorMessage) == 317, "layout");
static_assert(offsetof(InterfaceBlock, Reserved3) == 350, "layout");
static_assert(offsetof(InterfaceBlock, Reply) == 384, "layout");

}  // namespace kovrel

#endif  // KOVREL_HOST_INTERFACE_BLOCK_H_
