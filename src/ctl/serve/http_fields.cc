/*
 * Turns raw request text into values the server can compare, keeping no state between calls.
 * WeightedList cuts a header into entries and has ParseWeight judge each q parameter; WeightOf
 * then searches the result. Entries are lowered while parsing, so the values given to WeightOf
 * must be lower case too.
 */
#include "ctl/serve/http_fields.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "io/ascii_case.h"
#include "io/blank_bytes.h"

namespace kovrel {
namespace {

/// "0", "0.5", "1.000" as thousandths; false for anything else.
bool ParseWeight(const std::string& text, unsigned* thousandths) {
  if (text.empty() || (text[0] != '0' && text[0] != '1')) return false;
  unsigned value = static_cast<unsigned>(text[0] - '0') * 1000;
  if (text.size() > 1) {
    if (text[1] != '.' || text.size() > 5) return false;
    unsigned scale = 100;
    // The scale falls with each digit: "0.25" gives 0 + 2 * 100 + 5 * 10 = 250.
    for (std::size_t i = 2; i < text.size(); ++i, scale /= 10) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
      value += static_cast<unsigned>(text[i] - '0') * scale;
    }
  }
  // After a leading 1 only zeros may follow: "1.001" makes 1001.
  if (value > 1000) return false;
  *thousandths = value;
  return true;
}

}  // namespace

std::string OriginForm(const std::string& target) {
  const std::size_t scheme_end = target.find("://");
  if (target.empty() || target[0] == '/' || scheme_end == std::string::npos) {
    return target;
  }
  const std::string scheme = AsciiLowerCase(target.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") return target;
  // Starts past "://" so that the scheme's own slashes are not taken for the path.
  const std::size_t path = target.find_first_of("/?", scheme_end + 3);
  if (path == std::string::npos) return "/";
  return target[path] == '/' ? target.substr(path) : "/" + target.substr(path);
}

std::vector<WeightedItem> WeightedList(const std::string& header) {
  std::vector<WeightedItem> items;
  std::size_t start = 0;
  while (start <= header.size()) {
    std::size_t end = header.find(',', start);
    if (end == std::string::npos) end = header.size();
    const std::string entry = AsciiLowerCase(header.substr(start, end - start));
    start = end + 1;
    std::size_t semicolon = entry.find(';');
    WeightedItem item;
    item.Value = TrimBlanks(entry.substr(0, semicolon));
    bool valid = !item.Value.empty();
    while (valid && semicolon != std::string::npos) {
      const std::size_t next = entry.find(';', semicolon + 1);
      // Without a further semicolon next is npos, and substr cuts the oversized count at the end
      // of the entry.
      const std::string parameter =
          TrimBlanks(entry.substr(semicolon + 1, next - semicolon - 1));
      if (parameter.rfind("q=", 0) == 0) {
        // A bad weight ends the loop and drops the whole entry.
        valid = ParseWeight(TrimBlanks(parameter.substr(2)), &item.Weight);
      }
      semicolon = next;
    }
    if (valid) items.push_back(item);
  }
  return items;
}

unsigned WeightOf(const std::vector<WeightedItem>& list,
                  const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    bool named = false;
    unsigned best = 0;
    for (const WeightedItem& item : list) {
      if (item.Value != value) continue;
      named = true;
      best = std::max(best, item.Weight);
    }
    // A named value settles it even at weight 0, so a refusal never falls through to a later "*".
    if (named) return best;
  }
  return 0;
}

}  // namespace kovrel
