// STAT: the connection statistics of the block as 25 lines with German
// labels, read field by field straight from the view.
#ifndef KOVREL_CONSOLE_STATISTICS_REPORT_H_
#define KOVREL_CONSOLE_STATISTICS_REPORT_H_

#include <cstdint>
#include <string>

#include "console/console_output.h"
#include "host/attachment.h"
#include "host/block_view.h"

namespace kovrel {

/// Writes the report, or the refusal under None. A block fault, or memory
/// running out while a line is assembled, ends the report with the two
/// failure lines after the lines already written; a failed write to `out`
/// escapes as the StreamError it is.
void StatisticsReport(const BlockView& view, AccessMode mode,
                      ConsoleOutput& out, char decimal_separator);

/// Bytes per second as kBytes per second, the exact quotient n / 1000:
/// the whole part, then only when there is a remainder the separator and
/// the three decimals without trailing zeros. 1500 gives "1.5".
std::string FormatRate(uint32_t bytes_per_second, char decimal_separator);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_STATISTICS_REPORT_H_
