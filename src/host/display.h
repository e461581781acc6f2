// Small display helpers for values of the block.
#ifndef KOVREL_HOST_DISPLAY_H_
#define KOVREL_HOST_DISPLAY_H_

#include <cstdint>
#include <string>

namespace kovrel {

/// High byte, a full stop, low byte: 0x0405 gives "4.5", 0x040A "4.10".
std::string FormatVersionWord(uint16_t version);

enum class NetworkModeKind { Unknown = 0, Gprs = 1, Umts = 2 };

/// 1 is Gprs, 2 is Umts, anything else Unknown.
NetworkModeKind NetworkModeKindOf(uint8_t network_mode);

/// "GPRS", "UMTS" or "unknown".
const char* NetworkModeName(NetworkModeKind kind);

}  // namespace kovrel

#endif  // KOVREL_HOST_DISPLAY_H_
