// The demo: statistics that move like a live connection's, and a small
// command set for lines that begin with ":".
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_DEMO_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_DEMO_H_

#include <cstdint>
#include <string>

#include "host/interface_block.h"
#include "sim_random.h"

namespace kovrel {
namespace sim {

/// What the demo keeps beside the block; the statistics it moves live in
/// the block itself, so a --set or a `set` line is where it goes on from.
/// Online means NetworkMode is not 0.
struct DemoState {
  uint32_t VolumeBytes = 0;  // the part of a kByte carried to the next tick
  SimRandom Random{1};       // the variation, the same every run
};

/// One second passes.
void DemoTick(DemoState* state, volatile InterfaceBlock* block);

/// What the demo does about a command line.
struct DemoAnswer {
  bool Replies = false;  // false for a line without ":" and for :never
  std::string Text;
  uint32_t DelayMs = 0;  // :slow answers late
};

/// Carries out one command line. A ":" line gets a reply (:never aside);
/// connect and disconnect act without the colon too, silently.
DemoAnswer DemoCommand(volatile InterfaceBlock* block,
                       const std::string& command);

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_DEMO_H_
