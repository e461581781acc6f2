// Numbers in the units a person reads at a glance: the live view's and the
// usage report's.
#ifndef KOVREL_CTL_HUMAN_UNITS_H_
#define KOVREL_CTL_HUMAN_UNITS_H_

#include <cstdint>
#include <string>

namespace kovrel {

/// Bytes per second with decimal prefixes (the block's kB is 1000 bytes) and
/// three significant digits: "0 B/s", "999 B/s", "1.23 kB/s", "48.2 kB/s",
/// "312 kB/s", "1.00 MB/s".
std::string HumanRate(std::uint64_t bytes_per_second);

/// The same rate in bits per second, as links are sold: "0 bit/s",
/// "800 bit/s", "9.84 kbit/s", "3.70 Mbit/s".
std::string HumanBitRate(std::uint64_t bytes_per_second);

/// A volume given in kB: "0 kB", "999 kB", "1.23 MB", "52.8 GB".
std::string HumanVolumeKB(std::uint64_t kilobytes);

/// A duration: "45s", "12m 03s", "1h 02m", "3d 04h".
std::string HumanDuration(std::uint64_t seconds);

}  // namespace kovrel

#endif  // KOVREL_CTL_HUMAN_UNITS_H_
