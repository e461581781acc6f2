#include "console/decimal_separator.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace kovrel {
namespace {

/// The locale name that newlocale(LC_NUMERIC_MASK, "") resolves: the first
/// of LC_ALL, LC_NUMERIC and LANG that is set and not empty.
const char* UserNumericLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* name = getenv(variable);
    if (name != nullptr && name[0] != '\0') return name;
  }
  return "";
}

}  // namespace

char LocaleDecimalSeparator() {
  // The C locale and its variants (C.UTF-8) have a full stop by definition;
  // loading them costs about a tenth of the console's start-up.
  const char* name = UserNumericLocaleName();
  if (name[0] == '\0' || std::strcmp(name, "C") == 0 ||
      std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0) {
    return '.';
  }
  // Read the user's LC_NUMERIC through a locale object of its own, made
  // current for this thread only for the look-up, so the process keeps the C
  // locale it started with.
  // NOTE: in a statically linked glibc, nl_langinfo_l answers from the C
  // locale whatever object it is given; nl_langinfo under uselocale works.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return '.';
  const locale_t previous = uselocale(user);
  const char* point = nl_langinfo(RADIXCHAR);
  const char separator =
      point != nullptr && std::strlen(point) == 1 ? point[0] : '.';
  uselocale(previous);
  freelocale(user);
  return separator;
}

}  // namespace kovrel
