// The stand-in host's one random generator: small and fast (xorshift64*),
// the same sequence for one seed, so churn and the demo repeat exactly.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_SIM_RANDOM_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_SIM_RANDOM_H_

#include <cstdint>

namespace kovrel {
namespace sim {

class SimRandom {
 public:
  explicit SimRandom(uint64_t seed);
  uint32_t Next();
  /// 0 to n - 1; n > 0.
  uint32_t Below(uint32_t n) {
    return static_cast<uint32_t>((uint64_t{Next()} * n) >> 32);
  }

 private:
  uint64_t state_;
};

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_SIM_RANDOM_H_
