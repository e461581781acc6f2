// The demo: statistics that move like a live connection's, and a small
// command set for lines that begin with ":".
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_DEMO_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_DEMO_H_

#include <cstdint>
#include <string>

#include "host/interface_block.h"

namespace kovrel {
namespace sim {

struct DemoState {
  bool Online = false;
  uint32_t ProcessCounter = 0;
  uint32_t TotalVolumeKB = 0;
  uint32_t TotalOnlineMinutes = 0;
  uint32_t OnlineSeconds = 0;
  uint32_t OfflineSeconds = 0;
  uint32_t UpSpeed = 0;
  uint32_t DownSpeed = 0;
  uint8_t NetworkMode = 0;
  uint8_t SignalStrength = 0;  // 0..31, the others follow from it
  uint8_t SignalPercent = 0;
  int16_t SignalDbm = 0;
  std::string NetworkName;
  std::string Message;
  std::string MiniMessage;
  bool TextsChanged = false;  // Message and MiniMessage await publishing
  uint32_t VolumeBytes = 0;   // the part of a kByte carried to the next tick
  uint32_t Random = 1;        // state of the variation, same every run
};

/// Takes the numbers the block starts with (after the settings), so the demo
/// goes on from them; online when NetworkMode names a mode.
DemoState DemoStateFrom(const volatile InterfaceBlock* block);

/// Takes the numbers again after someone else changed them.
void DemoTakeNumbers(DemoState* state, const volatile InterfaceBlock* block);

/// One second passes.
void DemoTick(DemoState* state);

/// Writes the moving numbers, and the texts when they changed.
void DemoPublish(DemoState* state, volatile InterfaceBlock* block);

/// What the demo does about a command line.
struct DemoAnswer {
  bool Replies = false;  // false for a line without ":" and for :never
  std::string Text;
  uint32_t DelayMs = 0;  // :slow answers late
};

/// Carries out one command line. A ":" line gets a reply (:never aside);
/// connect and disconnect act without the colon too, silently.
DemoAnswer DemoCommand(DemoState* state, const std::string& command);

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_DEMO_H_
