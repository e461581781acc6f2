// STAT: the connection statistics of the block as 25 lines with German
// labels, read field by field straight from the view.
#ifndef KOVREL_CONSOLE_STATISTICS_REPORT_H_
#define KOVREL_CONSOLE_STATISTICS_REPORT_H_

#include "console/console_output.h"
#include "host/attachment.h"

namespace kovrel {

/// Writes the report, or the refusal under None. A failure inside the report
/// (a fault in the view, a rejected write, exhausted memory) ends it with
/// the two failure lines; only a failure while writing those escapes.
void StatisticsReport(const Attachment& attachment, ConsoleOutput& out,
                      char decimal_separator);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_STATISTICS_REPORT_H_
