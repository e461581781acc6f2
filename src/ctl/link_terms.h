// How the block's connection fields read, the same for the live view, the
// exporter and the recorder: whether the link is up, and its radio mode's name.
#ifndef KOVREL_CTL_LINK_TERMS_H_
#define KOVREL_CTL_LINK_TERMS_H_

#include <cstdint>
#include <string>

namespace kovrel {

/// Online: the host reports a radio mode or counts online time (it clears
/// both when the connection ends).
bool IsOnline(std::uint64_t network_mode, std::uint64_t online_seconds);

/// The radio mode's name: "GPRS", "UMTS" or "mode N".
std::string RadioModeName(std::uint8_t network_mode);

}  // namespace kovrel

#endif  // KOVREL_CTL_LINK_TERMS_H_
