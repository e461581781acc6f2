#include "console/decimal_separator.h"

#include "windows_api.h"

namespace kovrel {

char LocaleDecimalSeparator() {
  char separator[8] = {};
  // The count includes the terminating NUL: 2 means a single character.
  // Without LOCALE_USE_CP_ACP the text comes in the locale's own ANSI page,
  // which need not be the one the program's bytes are in.
  const int length =
      GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_USE_CP_ACP,
                     separator, sizeof separator);
  return length == 2 && separator[0] != '\0' ? separator[0] : '.';
}

}  // namespace kovrel
