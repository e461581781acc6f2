#include "console/number_text.h"

namespace kovrel {

std::string UnsignedText(uint32_t value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string text;
  text.reserve(count);
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

std::string SignedText(int32_t value) {
  if (value >= 0) return UnsignedText(static_cast<uint32_t>(value));
  // Negate in unsigned arithmetic so that the most negative value is safe.
  return "-" + UnsignedText(0u - static_cast<uint32_t>(value));
}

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
