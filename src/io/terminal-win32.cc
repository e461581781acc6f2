// A Windows console (Windows 10 and later) as a terminal: the output takes
// the same control sequences once ENABLE_VIRTUAL_TERMINAL_PROCESSING is on;
// keys come as input records, read only after the input handle is signalled.
#include "io/terminal.h"

#include "io/byte_stream.h"
#include "io/code_page.h"
#include "io/system_error.h"
#include "windows_api.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace kovrel {
namespace {

// What ends the view, as the POSIX signal numbers the exit code is made of:
// Ctrl+Break is an interrupt, closing the console, logoff and shutdown a
// hang-up. Ctrl+C arrives as a key while processed input is off.
constexpr LONG InterruptNumber = 2;
constexpr LONG HangUpNumber = 1;

volatile LONG g_end = 0;
HANDLE g_end_event = nullptr;  // manual-reset

BOOL WINAPI OnControl(DWORD control_type) {
  InterlockedExchange(
      &g_end, control_type == CTRL_C_EVENT || control_type == CTRL_BREAK_EVENT
                  ? InterruptNumber
                  : HangUpNumber);
  SetEvent(g_end_event);
  // The process ends when this returns from a close, logoff or shutdown:
  // give the view's thread the time to give the console back and exit.
  if (control_type != CTRL_C_EVENT && control_type != CTRL_BREAK_EVENT) {
    Sleep(4000);
  }
  return TRUE;
}

std::string ErrorText(const char* what) {
  return std::string(what) + ": " + SystemErrorText(GetLastError());
}

/// The keys a view moves through its log with.
bool NavigationKey(WORD code, KeyKind* kind) {
  switch (code) {
    case VK_UP:
      *kind = KeyKind::Up;
      return true;
    case VK_DOWN:
      *kind = KeyKind::Down;
      return true;
    case VK_PRIOR:
      *kind = KeyKind::PageUp;
      return true;
    case VK_NEXT:
      *kind = KeyKind::PageDown;
      return true;
    case VK_HOME:
      *kind = KeyKind::Home;
      return true;
    case VK_END:
      *kind = KeyKind::End;
      return true;
    default:
      return false;
  }
}

class Win32Terminal : public Terminal {
 public:
  Win32Terminal(HANDLE input, HANDLE output, DWORD input_mode,
                DWORD output_mode)
      : input_(input),
        output_(output),
        input_mode_(input_mode),
        output_mode_(output_mode) {
    SetConsoleCtrlHandler(OnControl, TRUE);
  }

  ~Win32Terminal() override {
    SetConsoleMode(output_, output_mode_);
    SetConsoleMode(input_, input_mode_);
    SetConsoleCtrlHandler(OnControl, FALSE);
  }

  TerminalSize Size() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    TerminalSize size;
    if (GetConsoleScreenBufferInfo(output_, &info)) {
      size.Columns = info.srWindow.Right - info.srWindow.Left + 1;
      size.Rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    return size;
  }

  void Write(const std::string& bytes) override {
    if (bytes.empty()) return;
    const std::wstring wide = ToWide(bytes.data(), bytes.size(), CP_UTF8);
    DWORD done = 0;
    while (done < wide.size()) {
      DWORD written = 0;
      if (!WriteConsoleW(output_, wide.data() + done,
                         static_cast<DWORD>(wide.size() - done), &written,
                         nullptr) ||
          written == 0) {
        throw StreamError("Write error", ErrorText("WriteConsoleW failed"));
      }
      done += written;
    }
  }

  TerminalEvent Wait(unsigned milliseconds) override {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    TerminalEvent event;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      const DWORD left =
          now < deadline ? static_cast<DWORD>(deadline - now) : 0;
      HANDLE handles[2] = {g_end_event, input_};
      const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, left);
      if (woke == WAIT_OBJECT_0) {
        event.What = TerminalEvent::Ended;
        event.Signal =
            static_cast<int>(InterlockedCompareExchange(&g_end, 0, 0));
        return event;
      }
      if (woke != WAIT_OBJECT_0 + 1) return event;  // Timeout
      INPUT_RECORD records[64];
      DWORD count = 0;
      if (!ReadConsoleInputW(input_, records, 64, &count)) {
        event.What = TerminalEvent::Ended;  // the console has gone
        return event;
      }
      for (DWORD i = 0; i < count; ++i) Take(records[i], &event);
      if (!event.Keys.empty()) {
        event.What = TerminalEvent::KeysPressed;
        return event;
      }
      if (event.What == TerminalEvent::Resized || left == 0) return event;
    }
  }

  /// A console has no job control.
  bool Suspend() override { return false; }

 private:
  void Take(const INPUT_RECORD& record, TerminalEvent* event) {
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      event->What = TerminalEvent::Resized;
      return;
    }
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
      return;
    }
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const wchar_t c = key.uChar.UnicodeChar;
    KeyPress press;
    if (key.wVirtualKeyCode == VK_RETURN) {
      press.Kind = KeyKind::Enter;
    } else if (key.wVirtualKeyCode == VK_BACK) {
      press.Kind = KeyKind::Backspace;
    } else if (key.wVirtualKeyCode == VK_ESCAPE) {
      press.Kind = KeyKind::Escape;
    } else if (c == 3) {
      press.Kind = KeyKind::Interrupt;
    } else if (c == 0x1A) {
      press.Kind = KeyKind::Suspend;
    } else if (c == 0x0C) {
      press.Kind = KeyKind::Redraw;
    } else if (NavigationKey(key.wVirtualKeyCode, &press.Kind)) {
    } else if (c >= 0xD800 && c < 0xDC00) {
      high_surrogate_ = c;  // the rest of the character follows
      return;
    } else if (c >= 0x20) {
      wchar_t pair[2] = {high_surrogate_, c};
      const bool paired = c >= 0xDC00 && c < 0xE000 && high_surrogate_ != 0;
      ToNarrow(paired ? pair : &c, paired ? 2 : 1, CP_UTF8, &press.Text);
      high_surrogate_ = 0;
    } else {
      return;  // other keys, and keys without a character
    }
    for (WORD i = 0; i < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++i) {
      event->Keys.push_back(press);
    }
  }

  HANDLE input_;
  HANDLE output_;
  DWORD input_mode_;
  DWORD output_mode_;
  wchar_t high_surrogate_ = 0;
};

}  // namespace

std::unique_ptr<Terminal> OpenTerminal(std::string* error) {
  if (g_end_event == nullptr) {
    g_end_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_end_event == nullptr) {
      *error = ErrorText("cannot make an event");
      return nullptr;
    }
  }
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD input_mode = 0, output_mode = 0;
  if (!GetConsoleMode(input, &input_mode) ||
      !GetConsoleMode(output, &output_mode)) {
    *error = "standard input and output must be a console";
    return nullptr;
  }
  if (!SetConsoleMode(output, output_mode | ENABLE_PROCESSED_OUTPUT |
                                  ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    *error =
        "this console does not take terminal sequences "
        "(Windows 10 or later is needed)";
    return nullptr;
  }
  const DWORD raw = (input_mode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                    ENABLE_PROCESSED_INPUT)) |
                    ENABLE_WINDOW_INPUT;
  if (!SetConsoleMode(input, raw)) {
    *error = ErrorText("cannot set the console's input mode");
    SetConsoleMode(output, output_mode);
    return nullptr;
  }
  return std::unique_ptr<Terminal>(
      new Win32Terminal(input, output, input_mode, output_mode));
}

bool TerminalIsDumb() { return false; }

bool TerminalShowsUtf8() { return true; }

bool TerminalHasColours() { return true; }

}  // namespace kovrel
