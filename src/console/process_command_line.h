// Reading the process command line as the console does: tokens, the
// instance argument and the program file name. Pure functions; the system's
// double-byte lead-byte test is passed in.
#ifndef KOVREL_CONSOLE_PROCESS_COMMAND_LINE_H_
#define KOVREL_CONSOLE_PROCESS_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace kovrel {

/// True when the byte starts a double-byte character of the code page.
using LeadByteTest = bool (*)(unsigned char byte);

/// For single-byte code pages.
bool NoLeadBytes(unsigned char byte);

/// Splits a command line into tokens; the first is the program name.
/// Separators are runs of bytes 0x01 to 0x20 and a NUL ends the line. Pairs
/// of double quotes where a token would begin are skipped with the
/// separators after them. Inside a token a double quote opens a stretch, up
/// to the next one or the end, whose separators belong to the token; the
/// quotes themselves do not. A backslash is an ordinary byte.
std::vector<std::string> TokenizeCommandLine(const std::string& command_line,
                                             LeadByteTest is_lead_byte);

/// The bytes after the last byte of `separators` in `path`, or the whole
/// path; the second byte of a double-byte character is never a separator.
std::string LastPathComponent(const std::string& path,
                              const char* separators,
                              LeadByteTest is_lead_byte);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_PROCESS_COMMAND_LINE_H_
