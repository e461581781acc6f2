// Numbers as text and back, whatever the locale: the console's STAT report,
// kovrelctl's outputs and options, the stand-in host's command line.
#ifndef KOVREL_IO_NUMBER_TEXT_H_
#define KOVREL_IO_NUMBER_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>

namespace kovrel {

/// Plain decimal digits without grouping, whatever the locale; a
/// hyphen-minus before a negative value.
std::string DecimalText(int64_t value);

/// Plain decimal: no sign, grouping or leading zeros.
std::string UnsignedText(uint32_t value);
/// The same, with a hyphen-minus before a negative value.
std::string SignedText(int32_t value);

enum class TrailingZeros { Keep, Drop };

/// The exact quotient value / 10^decimals, no float on the way: the whole
/// part, then `separator` and `decimals` digits. With TrailingZeros::Drop
/// the zeros at the end go, and the separator with them when no digit is
/// left: (1500, 3) gives "1.5", (-5, 2) "-0.05", (2000, 3) "2".
std::string DecimalFractionText(int64_t value, int decimals,
                                TrailingZeros zeros, char separator = '.');

/// The whole text as an unsigned number in `base` (2 to 36), at most `max`:
/// digits only, no sign, blanks or prefix. Nothing for anything else,
/// overflow included.
std::optional<uint64_t> ParseDigits(const std::string& text, int base = 10,
                                    uint64_t max = UINT64_MAX);

}  // namespace kovrel

#endif  // KOVREL_IO_NUMBER_TEXT_H_
