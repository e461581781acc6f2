// The process's standard streams as the console uses them.
#ifndef KOVREL_CONSOLE_STD_STREAMS_H_
#define KOVREL_CONSOLE_STD_STREAMS_H_

#include <memory>
#include <string>

#include "console/byte_stream.h"

namespace kovrel {

/// Prepares the process: on POSIX a write to a closed pipe must be an
/// ordinary error (EPIPE), not a SIGPIPE that kills us silently.
void PrepareStandardStreams();

std::unique_ptr<ByteSource> StandardInput();
std::unique_ptr<ByteSink> StandardOutput();

/// True when standard output is a console for the flush rule (every line and
/// the prompt passed on at once): a terminal on POSIX; on Windows any
/// character device, NUL and a serial port as well as a real console.
/// Whether the console's wide-character calls are used is asked apart
/// (StandardOutput): only a real console takes them.
bool StandardOutputIsConsole();

/// Writes the fatal diagnostic to standard error in the console's code page;
/// a failure there is ignored, since there is nowhere left to report it.
void WriteDiagnostic(const std::string& text);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_STD_STREAMS_H_
