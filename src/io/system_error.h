// The system's own wording of an error number, for the diagnostics of every
// program.
#ifndef KOVREL_IO_SYSTEM_ERROR_H_
#define KOVREL_IO_SYSTEM_ERROR_H_

#include <string>

namespace kovrel {

/// The text of `error` (POSIX: an errno value; Windows: a GetLastError
/// value) without a line end; "system error N" when the system has none.
std::string SystemErrorText(unsigned long error);

}  // namespace kovrel

#endif  // KOVREL_IO_SYSTEM_ERROR_H_
