#include "io/number_text.h"

#include <charconv>

namespace kovrel {

std::string DecimalText(int64_t value) {
  char digits[20];  // "-9223372036854775808" is the longest
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end.ptr);
}

std::string UnsignedText(uint32_t value) { return DecimalText(value); }

std::string SignedText(int32_t value) { return DecimalText(value); }

std::string DecimalFractionText(int64_t value, int decimals,
                                TrailingZeros zeros, char separator) {
  // The magnitude as unsigned, so the most negative value has one too.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                       : static_cast<uint64_t>(value);
  char digits[21];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, magnitude);
  std::string text(digits, end.ptr);
  if (decimals <= 0) return (value < 0 ? "-" : "") + text;
  const std::size_t places = static_cast<std::size_t>(decimals);
  if (text.size() <= places) text.insert(0, places + 1 - text.size(), '0');
  std::size_t kept = text.size();
  if (zeros == TrailingZeros::Drop) {
    while (kept > text.size() - places && text[kept - 1] == '0') --kept;
  }
  std::string out = value < 0 ? "-" : "";
  out.append(text, 0, text.size() - places);
  if (kept > text.size() - places) {
    out.push_back(separator);
    out.append(text, text.size() - places, kept - (text.size() - places));
  }
  return out;
}

std::optional<uint64_t> ParseDigits(const std::string& text, int base,
                                    uint64_t max) {
  const char* end = text.data() + text.size();
  uint64_t value = 0;
  const std::from_chars_result parsed =
      std::from_chars(text.data(), end, value, base);
  if (parsed.ec != std::errc() || parsed.ptr != end || value > max) {
    return std::nullopt;
  }
  return value;
}

}  // namespace kovrel
