// The process's terminal as a full-screen program uses it: raw keys, its
// size and its changes, a wait that wakes on input, and a way out that
// always gives the terminal back as it was found.
#ifndef KOVREL_IO_TERMINAL_H_
#define KOVREL_IO_TERMINAL_H_

#include <memory>
#include <string>
#include <vector>

namespace kovrel {

struct TerminalSize {
  int Columns = 80;
  int Rows = 24;
};

enum class KeyKind {
  Character,
  Enter,
  Backspace,
  Escape,
  Interrupt,  // Ctrl+C
  Suspend,    // Ctrl+Z
  Redraw,     // Ctrl+L
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
};

struct KeyPress {
  KeyKind Kind = KeyKind::Character;
  std::string Text;  // Character: one character as UTF-8

  bool operator==(const KeyPress& other) const {
    return Kind == other.Kind && Text == other.Text;
  }
};

struct TerminalEvent {
  enum Kind {
    Timeout,      // the time passed without anything else
    KeysPressed,  // Keys holds one or more presses
    Resized,      // ask Size() again
    Ended,        // a signal to end (Signal), or the terminal closed (Signal 0)
    Suspend,      // a shell asked the process to stop (SIGTSTP)
    Resumed,      // the process went on after a stop: draw everything again
  };
  Kind What = Timeout;
  std::vector<KeyPress> Keys;
  int Signal = 0;
};

class Terminal {
 public:
  /// Gives the terminal back in the modes it was found in.
  virtual ~Terminal() = default;

  virtual TerminalSize Size() = 0;

  /// Writes all bytes (UTF-8 with control sequences) or throws
  /// StreamError; a closed terminal is such a failure.
  virtual void Write(const std::string& bytes) = 0;

  /// Sleeps until a key, a resize or an end arrives, or `milliseconds`
  /// pass; never polls.
  virtual TerminalEvent Wait(unsigned milliseconds) = 0;

  /// Stops the process as a shell's job control does, with the terminal's
  /// own modes back while it is stopped, and takes raw mode again once it
  /// goes on. False where nothing stopped: no job control (Windows, a
  /// process started with stops ignored, an orphaned process group).
  virtual bool Suspend() = 0;
};

/// Puts the terminal of standard input and output into raw mode (no echo,
/// no line editing, Ctrl+C as a key; Windows: virtual terminal sequences on
/// output). Until the result is destroyed, SIGTERM and SIGHUP (Windows:
/// closing the console) end a Wait instead of the process. Null with a
/// reason when either stream is not a terminal or the modes cannot be set.
std::unique_ptr<Terminal> OpenTerminal(std::string* error);

/// Whether the terminal cannot move its cursor (TERM=dumb on POSIX; never
/// a Windows console), so a full-screen view cannot run on it.
bool TerminalIsDumb();

/// Whether the terminal shows UTF-8 (a UTF-8 locale on POSIX; always a
/// Windows console); otherwise a view draws with ASCII only.
bool TerminalShowsUtf8();

/// Whether the terminal shows colours: a TERM other than "dumb" on POSIX,
/// always on a Windows console that takes the sequences.
bool TerminalHasColours();

/// Splits the bytes of one read from a terminal into key presses. A
/// character cut at the end stays in `*pending` for the next read. The
/// sequences of keys (ESC [ or ESC O and what follows up to the final byte)
/// give the arrows up and down, Page Up, Page Down, Home and End; others
/// are dropped, also when cut. A terminal sends each in one piece, so an
/// ESC alone is the Escape key.
std::vector<KeyPress> DecodeKeys(std::string* pending);

}  // namespace kovrel

#endif  // KOVREL_IO_TERMINAL_H_
