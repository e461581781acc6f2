// Text conventions that the system's locale decides.
#ifndef KOVREL_CONSOLE_LOCALE_TEXT_H_
#define KOVREL_CONSOLE_LOCALE_TEXT_H_

#include <string>

namespace kovrel {

/// The system's ANSI lower-case mapping over the whole text.
std::string LowerCaseAnsi(const std::string& text);

/// The user's decimal separator when it is a single character, else '.'.
/// Leaves the process's own locale as it was.
char LocaleDecimalSeparator();

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_LOCALE_TEXT_H_
