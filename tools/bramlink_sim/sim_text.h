// Text conversions of the stand-in host: the escapes of its command line and
// control lines, and the escaped and hex forms of its event lines.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_SIM_TEXT_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_SIM_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovrel {
namespace sim {

/// Resolves `\\`, `\n`, `\r` and `\xHH` (either letter case); any other
/// backslash sequence is an error.
bool ParseEscapes(const std::string& text, std::string* bytes,
                  std::string* err);

/// Bytes outside 0x20..0x7E and the backslash become `\xHH` (lower case), so
/// an event line stays one printable line that ParseEscapes reads back.
std::string EscapeBytes(const std::string& bytes);

/// Two lower-case hex digits a byte.
std::string HexOf(const volatile uint8_t* bytes, std::size_t size);

/// Hex pairs (either letter case, no separators) to bytes; at least one pair.
bool ParseHexBytes(const std::string& hex, std::string* bytes,
                   std::string* err);

/// An unsigned number: decimal, or hex after "0x"/"0X"; no sign, no blanks,
/// at most `max`.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* value,
                   std::string* err);

/// Octal digits only (a leading 0 is allowed), at most `max`.
bool ParseOctal(const std::string& text, uint64_t max, uint64_t* value,
                std::string* err);

/// Adds a chunk of input to `pending` and moves each complete line out of
/// it into `lines`, without its LF and a CR before that.
void SplitLines(std::string* pending, const char* data, std::size_t size,
                std::vector<std::string>* lines);

/// The unfinished last line at the end of input, when there is one.
void FlushLines(std::string* pending, std::vector<std::string>* lines);

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_SIM_TEXT_H_
