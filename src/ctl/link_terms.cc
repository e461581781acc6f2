#include "ctl/link_terms.h"

#include "host/display.h"
#include "io/number_text.h"

namespace kovrel {

bool IsOnline(std::uint64_t network_mode, std::uint64_t online_seconds) {
  return network_mode != 0 || online_seconds != 0;
}

std::string RadioModeName(std::uint8_t network_mode) {
  const NetworkModeKind kind = NetworkModeKindOf(network_mode);
  if (kind != NetworkModeKind::Unknown) return NetworkModeName(kind);
  return "mode " + DecimalText(network_mode);
}

}  // namespace kovrel
