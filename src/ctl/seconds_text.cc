#include "ctl/seconds_text.h"

#include "io/number_text.h"

namespace kovrel {

std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
  const std::size_t point = text.find('.');
  const std::optional<uint64_t> whole =
      ParseDigits(text.substr(0, point), 10, 100000000);
  if (!whole) return std::nullopt;
  long long tenths = static_cast<long long>(*whole) * 10;
  if (point != std::string::npos) {
    // One digit after the point, no more.
    const std::optional<uint64_t> tenth =
        point + 2 == text.size() ? ParseDigits(text.substr(point + 1))
                                 : std::nullopt;
    if (!tenth) return std::nullopt;
    tenths += static_cast<long long>(*tenth);
  }
  return std::chrono::milliseconds(tenths * 100);
}

std::string SecondsText(std::chrono::milliseconds duration) {
  return DecimalFractionText(duration.count() / 100, 1, TrailingZeros::Drop);
}

}  // namespace kovrel
