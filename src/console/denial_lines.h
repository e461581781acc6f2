// The two lines that answer a refused request and the two that answer a
// request the block failed under, shared by the report and the relay.
#ifndef KOVREL_CONSOLE_DENIAL_LINES_H_
#define KOVREL_CONSOLE_DENIAL_LINES_H_

#include "console/console_output.h"

namespace kovrel {

/// "The execution has been denied." and the reason.
void WriteDenial(ConsoleOutput& out, const char* reason);

/// "An error has occurred." and a guess at the missing right ("READ",
/// "WRITE"): a block that faults is most often one we may not use.
void WriteBlockFailure(ConsoleOutput& out, const char* right);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_DENIAL_LINES_H_
