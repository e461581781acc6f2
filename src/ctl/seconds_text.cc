#include "ctl/seconds_text.h"

#include "io/number_text.h"

namespace kovrel {

std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text) {
  long long tenths = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    tenths = tenths * 10 + (text[i] - '0');
    if (tenths > 100000000) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  tenths *= 10;
  if (i < text.size()) {
    if (text[i] != '.' || i + 2 != text.size() || text[i + 1] < '0' ||
        text[i + 1] > '9') {
      return std::nullopt;
    }
    tenths += text[i + 1] - '0';
  }
  return std::chrono::milliseconds(tenths * 100);
}

std::string SecondsText(std::chrono::milliseconds duration) {
  const long long tenths = duration.count() / 100;
  const std::string whole = DecimalText(tenths / 10);
  return tenths % 10 == 0 ? whole : whole + "." + DecimalText(tenths % 10);
}

}  // namespace kovrel
