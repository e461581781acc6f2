// The decimal separator of the STAT report, as the user's locale has it.
#ifndef KOVREL_CONSOLE_DECIMAL_SEPARATOR_H_
#define KOVREL_CONSOLE_DECIMAL_SEPARATOR_H_

namespace kovrel {

/// The user's decimal separator when it is a single character, else '.'.
/// Leaves the process's own locale as it was.
char LocaleDecimalSeparator();

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_DECIMAL_SEPARATOR_H_
