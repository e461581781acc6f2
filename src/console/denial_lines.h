// The two lines that answer a refused request and the two that answer a
// request that failed (a block fault, exhausted memory), shared by the report
// and the relay. Neither allocates: they must also answer exhausted memory.
#ifndef KOVREL_CONSOLE_DENIAL_LINES_H_
#define KOVREL_CONSOLE_DENIAL_LINES_H_

#include "console/console_output.h"

namespace kovrel {

/// "The execution has been denied." and the reason.
void WriteDenial(ConsoleOutput& out, const char* reason);

/// "An error has occurred." and `guess` at the missing right ("Probably you
/// do not have READ access."): a block that faults is most often one we may
/// not use.
void WriteFailure(ConsoleOutput& out, const char* guess);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_DENIAL_LINES_H_
