#include "sim_random.h"

namespace kovrel {
namespace sim {

SimRandom::SimRandom(uint64_t seed)
    : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
  if (state_ == 0) state_ = 1;  // xorshift stays at zero for ever
}

uint32_t SimRandom::Next() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

}  // namespace sim
}  // namespace kovrel
