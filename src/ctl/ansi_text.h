// Block texts are bytes in the host's ANSI code page; kovrelctl writes UTF-8
// to its standard output and error.
#ifndef KOVREL_CTL_ANSI_TEXT_H_
#define KOVREL_CTL_ANSI_TEXT_H_

#include <memory>
#include <string>

#include "console/byte_stream.h"

namespace kovrel {

/// Decodes bytes of the ANSI code page to UTF-8: on Windows the system's
/// ANSI code page, elsewhere Windows-1252. Every byte yields a character.
std::string AnsiToUtf8(const std::string& bytes);

/// An object name or argument as the system spells it, in UTF-8: on Windows
/// decoded from the ANSI code page; elsewhere kept when it is UTF-8 already,
/// else decoded as Windows-1252.
std::string NameToUtf8(const std::string& bytes);

/// The system's words for one of its error numbers (errno, GetLastError),
/// in UTF-8.
std::string SystemErrorText(unsigned long error);

/// Standard output for UTF-8 text. A Windows console holds characters: it
/// is given them decoded from UTF-8. Pipes, files and terminals get the bytes.
std::unique_ptr<ByteSink> Utf8StandardOutput();

/// Writes one line of UTF-8 to standard error, as characters on a Windows
/// console, else as bytes; a failure there is ignored, since
/// there is nowhere left to report it.
void WriteErrorLine(const std::string& utf8);

}  // namespace kovrel

#endif  // KOVREL_CTL_ANSI_TEXT_H_
