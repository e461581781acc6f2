#include "console/locale_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace kovrel {

std::string LowerCaseAnsi(const std::string& text) {
  // The C locale's mapping: A to Z only, every other byte unchanged.
  std::string lowered = text;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

char LocaleDecimalSeparator() {
  // Read the user's LC_NUMERIC through a locale object of its own, so the
  // process keeps the C locale it started with.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return '.';
  const char* point = nl_langinfo_l(RADIXCHAR, user);
  const char separator =
      point != nullptr && std::strlen(point) == 1 ? point[0] : '.';
  freelocale(user);
  return separator;
}

}  // namespace kovrel
