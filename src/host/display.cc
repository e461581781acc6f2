#include "host/display.h"

namespace kovrel {

std::string FormatVersionWord(uint16_t version) {
  return std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
}

NetworkModeKind NetworkModeKindOf(uint8_t network_mode) {
  switch (network_mode) {
    case 1:
      return NetworkModeKind::Gprs;
    case 2:
      return NetworkModeKind::Umts;
    default:
      return NetworkModeKind::Unknown;
  }
}

const char* NetworkModeName(NetworkModeKind kind) {
  switch (kind) {
    case NetworkModeKind::Gprs:
      return "GPRS";
    case NetworkModeKind::Umts:
      return "UMTS";
    default:
      return "unknown";
  }
}

}  // namespace kovrel
