// The process's standard streams: bytes for pipes and files, characters for
// a Windows console; the console's in its ANSI code page, kovrelctl's in
// UTF-8.
#ifndef KOVREL_IO_STD_STREAMS_H_
#define KOVREL_IO_STD_STREAMS_H_

#include <memory>
#include <string>

#include "io/byte_stream.h"

namespace kovrel {

/// Prepares the process: on POSIX a write to a closed pipe must be an
/// ordinary error (EPIPE), not a SIGPIPE that kills us silently.
void PrepareStandardStreams();

/// Ends the process as a write to a pipe without a reader would have ended it
/// had SIGPIPE not been ignored: killed by SIGPIPE on POSIX, so that a shell
/// sees what it sees of any program piped into `head`; exit code 1 on
/// Windows, which has no such signal. Nothing is written.
[[noreturn]] void EndAsReaderGone();

/// Input and output in the ANSI code page (kovrel).
std::unique_ptr<ByteSource> StandardInput();
std::unique_ptr<ByteSink> StandardOutput();

/// Standard output for UTF-8 text (kovrelctl). A Windows console holds
/// characters: it is given them decoded from UTF-8. Pipes, files and
/// terminals get the bytes.
std::unique_ptr<ByteSink> Utf8StandardOutput();

/// True when standard output is a console for the flush rule (every line and
/// the prompt passed on at once): any character device, on both systems (a
/// terminal or console, a serial port, /dev/null and NUL). Whether the text
/// is converted for it is asked apart (StandardOutput): only a terminal
/// under UTF-8 or a real Windows console.
bool StandardOutputIsConsole();

/// The same for standard error.
bool StandardErrorIsConsole();

/// Writes kovrel's fatal diagnostic and CR LF to standard error in the
/// console's code page; a failure there is ignored, since there is nowhere
/// left to report it.
void WriteDiagnostic(const std::string& text);

/// Writes one line of UTF-8 and LF to standard error (kovrelctl), as
/// characters on a Windows console, else as bytes; a failure there is
/// ignored too.
void WriteErrorLine(const std::string& utf8);

}  // namespace kovrel

#endif  // KOVREL_IO_STD_STREAMS_H_
