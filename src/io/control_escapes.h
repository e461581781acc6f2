// Text for a terminal that no byte of it can take over: controls told
// apart, and shown as escapes. kovrelctl's text output and the stand-in host's
// terminal lines use it.
#ifndef KOVREL_IO_CONTROL_ESCAPES_H_
#define KOVREL_IO_CONTROL_ESCAPES_H_

#include <string>

namespace kovrel {

/// C0 controls, DEL and C1 controls: the characters that can move a
/// terminal's cursor or start a sequence.
inline bool IsControlCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

/// Controls (U+0000-U+001F, U+007F-U+009F) as escapes (\n, \r, \t, \xHH,
/// \u00HH for the C1 range), so the result is one line that moves no cursor.
/// A backslash stays as it is: object names carry one, and the text format
/// is for reading; JSON is the unambiguous one.
std::string EscapeControls(const std::string& utf8);

}  // namespace kovrel

#endif  // KOVREL_IO_CONTROL_ESCAPES_H_
