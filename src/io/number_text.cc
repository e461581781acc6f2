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

std::string FormatRate(uint32_t bytes_per_second, char decimal_separator) {
  std::string text = UnsignedText(bytes_per_second / 1000);
  uint32_t fraction = bytes_per_second % 1000;
  if (fraction == 0) return text;
  char decimals[3] = {static_cast<char>('0' + fraction / 100),
                      static_cast<char>('0' + fraction / 10 % 10),
                      static_cast<char>('0' + fraction % 10)};
  int kept = 3;
  while (decimals[kept - 1] == '0') --kept;
  text.push_back(decimal_separator);
  text.append(decimals, kept);
  return text;
}

}  // namespace kovrel
