// Decimal texts, whatever the locale: the console's STAT report (with the
// user's decimal separator in a rate) and kovrelctl's messages.
#ifndef KOVREL_IO_NUMBER_TEXT_H_
#define KOVREL_IO_NUMBER_TEXT_H_

#include <cstdint>
#include <string>

namespace kovrel {

/// Plain decimal digits without grouping, whatever the locale; a
/// hyphen-minus before a negative value.
std::string DecimalText(int64_t value);

/// Plain decimal: no sign, grouping or leading zeros.
std::string UnsignedText(uint32_t value);
/// The same, with a hyphen-minus before a negative value.
std::string SignedText(int32_t value);

/// Bytes per second as kBytes per second, the exact quotient n / 1000:
/// the whole part, then only when there is a remainder the separator and
/// the three decimals without trailing zeros. 1500 gives "1.5".
std::string FormatRate(uint32_t bytes_per_second, char decimal_separator);

}  // namespace kovrel

#endif  // KOVREL_IO_NUMBER_TEXT_H_
