#include "ctl/human_units.h"

#include "io/number_text.h"

namespace kovrel {
namespace {

/// `value` (at least 1000) in thousands, millions ... with three significant
/// digits, the prefix named by `prefixes` from "k" on.
std::string Scaled(std::uint64_t value, const char* const* prefixes,
                   const char* unit) {
  // The most decimals that keep three digits; a value that rounds up to
  // 1000 moves to the next prefix.
  int prefix = 0;
  std::uint64_t divisor = 1000;
  for (;;) {
    int decimals = 2;
    std::uint64_t shown = 0;
    for (std::uint64_t scale = 100;; scale /= 10, --decimals) {
      shown = (value * scale + divisor / 2) / divisor;
      if (shown < 1000 || decimals == 0) break;
    }
    if (shown >= 1000 && prefixes[prefix + 1] != nullptr) {
      ++prefix;
      divisor *= 1000;
      continue;
    }
    return DecimalFractionText(static_cast<int64_t>(shown), decimals,
                               TrailingZeros::Keep) +
           " " + prefixes[prefix] + unit;
  }
}

}  // namespace

std::string HumanRate(std::uint64_t bytes_per_second) {
  static const char* const Prefixes[] = {"k", "M", "G", "T", nullptr};
  if (bytes_per_second < 1000) {
    return DecimalText(static_cast<int64_t>(bytes_per_second)) + " B/s";
  }
  return Scaled(bytes_per_second, Prefixes, "B/s");
}

std::string HumanBitRate(std::uint64_t bytes_per_second) {
  static const char* const Prefixes[] = {"k", "M", "G", "T", nullptr};
  const std::uint64_t bits = bytes_per_second * 8;
  if (bits < 1000) return DecimalText(static_cast<int64_t>(bits)) + " bit/s";
  return Scaled(bits, Prefixes, "bit/s");
}

std::string HumanVolumeKB(std::uint64_t kilobytes) {
  static const char* const Prefixes[] = {"M", "G", "T", "P", nullptr};
  if (kilobytes < 1000) {
    return DecimalText(static_cast<int64_t>(kilobytes)) + " kB";
  }
  return Scaled(kilobytes, Prefixes, "B");
}

std::string HumanDuration(std::uint64_t seconds) {
  const auto two = [](std::uint64_t value) {
    return (value < 10 ? "0" : "") + DecimalText(static_cast<int64_t>(value));
  };
  const auto whole = [](std::uint64_t value) {
    return DecimalText(static_cast<int64_t>(value));
  };
  if (seconds < 60) return whole(seconds) + "s";
  if (seconds < 3600)
    return whole(seconds / 60) + "m " + two(seconds % 60) + "s";
  if (seconds < 86400) {
    return whole(seconds / 3600) + "h " + two(seconds / 60 % 60) + "m";
  }
  return whole(seconds / 86400) + "d " + two(seconds / 3600 % 24) + "h";
}

}  // namespace kovrel
