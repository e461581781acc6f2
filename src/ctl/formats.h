// The three ways `stat` prints a snapshot, and the escaping that keeps block
// texts from steering a terminal. Every text here is UTF-8, every line ends
// with LF, and nothing depends on the locale.
#ifndef KOVREL_CTL_FORMATS_H_
#define KOVREL_CTL_FORMATS_H_

#include <cstdint>
#include <string>

#include "ctl/snapshot.h"

namespace kovrel {

/// What `stat` prints: where the block was found and what it held.
struct StatRecord {
  std::string Instance;  // the trimmed suffix, UTF-8
  std::string Name;      // the object's full name, UTF-8
  std::string Access;    // "ALL", "WRITE" or "READ"
  Snapshot Fields;
  bool Up = true;  // false: no block under the name now; only Instance set
};

/// Controls (U+0000-U+001F, U+007F-U+009F) as escapes (\n, \r, \t, \xHH,
/// \u00HH for the C1 range), so the result is one line that moves no cursor.
/// A backslash stays as it is: object names carry one, and the text format
/// is for reading; JSON is the unambiguous one.
std::string EscapeControls(const std::string& utf8);

/// One `Field: value` line per field, block order, raw units; while the
/// block is gone, the instance and the line "block: gone".
std::string FormatText(const StatRecord& record);

/// One JSON object on one line, with "up" (false: no fields).
std::string FormatJson(const StatRecord& record);

/// The text exposition format, ending with `# EOF`; while the block is
/// gone, bramlink_up 0 alone.
std::string FormatOpenMetrics(const StatRecord& record);

}  // namespace kovrel

#endif  // KOVREL_CTL_FORMATS_H_
