#include "console/locale_text.h"

#include <algorithm>

#include "windows_api.h"

namespace kovrel {

std::string LowerCaseAnsi(const std::string& text) {
  std::string lowered = text;
  // CharLowerBuffA takes a DWORD length and stops at nothing, NULs included.
  constexpr std::size_t MaxPiece = 1u << 30;
  for (std::size_t done = 0; done < lowered.size(); done += MaxPiece) {
    const std::size_t piece = std::min(lowered.size() - done, MaxPiece);
    CharLowerBuffA(&lowered[done], static_cast<DWORD>(piece));
  }
  return lowered;
}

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
