// Churn mode: every statistics field rewritten as fast as the sim can, with
// the values that break careless readers (all ones, zero, sign extremes,
// full-width texts without NUL, bytes above 0x7F), and replies of every
// length. It serves the soak test, which counts lines and looks for a marker
// byte in the console's output, so churned texts and replies never hold CR,
// LF or that marker; the marker fills the ranges the console must never show.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_CHURN_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_CHURN_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "block_fields.h"
#include "host/interface_block.h"
#include "sim_random.h"

namespace kovrel {
namespace sim {

/// Fills the unused ranges of the block and the mapping's bytes behind it;
/// no churned text or reply holds it.
constexpr uint8_t ChurnMarker = 0x7F;

/// Whether churn may put the byte into a text: anything but NUL, CR, LF and
/// the marker.
bool IsChurnTextByte(uint8_t byte);

/// The raw bits a number field of `width` bytes (1, 2 or 4) gets in `step`:
/// all ones, zero, the top bit alone (the least signed value), all but the
/// top bit (the greatest), then four random values; the cycle repeats.
uint32_t ChurnNumber(std::size_t width, uint64_t step, SimRandom* random);

/// The `width` bytes a text field gets in `step`: empty, a short text, the
/// full width without NUL, high bytes, or a random length; a NUL ends a text
/// shorter than the field, and random text bytes fill the field behind it.
std::string ChurnText(std::size_t width, uint64_t step, SimRandom* random);

/// A reply of 1 to 600 text bytes; 1 and 600 come often.
std::string ChurnReply(SimRandom* random);

/// Rewrites every field the statistics report shows, once. Each field takes
/// its own step in the cycles (`round` plus its place), so one report mixes
/// them. Numbers go with one store of their width, texts byte by byte.
void ChurnRound(volatile InterfaceBlock* block, uint64_t round,
                SimRandom* random);

/// Writes the marker into the block's unused ranges and into `tail_size`
/// bytes behind the block.
void ChurnMarkUnused(volatile InterfaceBlock* block, std::size_t tail_size);

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_CHURN_H_
