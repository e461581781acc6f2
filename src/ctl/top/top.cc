#include "ctl/top/top.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "ctl/exit_code.h"
#include "ctl/top/screen_update.h"
#include "ctl/top/top_command.h"
#include "ctl/top/top_keys.h"
#include "ctl/top/top_layout.h"
#include "ctl/top/top_model.h"
#include "ctl/top/top_reading.h"
#include "host/command_exchange.h"
#include "io/code_page.h"
#include "io/terminal.h"

namespace kovrel {
namespace {

using Clock = Heartbeat::Clock;

std::string ClockText() {
  const std::time_t now = std::time(nullptr);
  char text[16] = "--:--:--";
  // One thread: localtime's shared result is safe here.
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(text, sizeof text, "%H:%M:%S", local);
  }
  return text;
}

/// The alternate screen for as long as the view runs, left on every way out.
class FullScreen {
 public:
  explicit FullScreen(Terminal& terminal) : terminal_(terminal) {
    terminal_.Write(EnterFullScreen);
  }
  ~FullScreen() {
    try {
      terminal_.Write(LeaveFullScreen);
    } catch (const StreamError&) {
      // A closed terminal has no screen left to give back.
    }
  }

 private:
  Terminal& terminal_;
};

int EndCode(const TerminalEvent& event) {
  return event.Signal != 0 ? 128 + event.Signal : ExitSystemError;
}

class TopView {
 public:
  TopView(const TopOptions& options, CtlSystem& system, Terminal& terminal)
      : system_(system),
        terminal_(terminal),
        follower_(*system.Mapping, options.Instance, ViewRights::AsGranted),
        model_(std::chrono::duration<double>(options.Interval).count()),
        interval_(options.Interval) {
    ui_.Instance = NameToUtf8(options.Instance);
    size_ = terminal_.Size();
  }

  int Run() {
    FullScreen full_screen(terminal_);
    Clock::time_point next = Clock::now();
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (now >= next) {
        Sample(now);
        next = next + interval_ > now ? next + interval_ : now + interval_;
        Draw();
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
          next - Clock::now());
      const TerminalEvent event = terminal_.Wait(
          wait.count() > 0 ? static_cast<unsigned>(wait.count()) : 0);
      switch (event.What) {
        case TerminalEvent::Timeout:
          break;
        case TerminalEvent::Resized:
          Resize();
          break;
        case TerminalEvent::Ended:
          return EndCode(event);
        case TerminalEvent::KeysPressed:
          for (const KeyPress& key : event.Keys) {
            if (std::optional<int> code = Key(key)) return *code;
          }
          Draw();
          break;
      }
    }
  }

 private:
  void Sample(Clock::time_point now) {
    TopFrame frame = ReadFrame(follower_, now, &ui_.Access);
    frame.ClockText = ui_.ClockText = ClockText();
    model_.Observe(frame);
    // Not every console tells of a resize; each frame looks.
    const TerminalSize size = terminal_.Size();
    if (size.Columns != size_.Columns || size.Rows != size_.Rows) {
      size_ = size;
      shown_.reset();
    }
  }

  void Draw() {
    Screen next(size_.Columns, size_.Rows);
    DrawTop(model_, ui_, &next);
    terminal_.Write(ScreenUpdate(shown_.get(), next, system_.Colours));
    shown_ = std::make_unique<Screen>(std::move(next));
  }

  void Resize() {
    size_ = terminal_.Size();
    shown_.reset();  // drawn whole at the new size
    Draw();
  }

  /// Handles one key; an exit code when it ends the view.
  std::optional<int> Key(const KeyPress& key) {
    switch (ApplyKey(key, &ui_)) {
      case KeyAction::None:
        break;
      case KeyAction::Quit:
        return ExitSuccess;
      case KeyAction::Interrupt:
        return ExitInterrupted;
      case KeyAction::ResetPeaks:
        model_.ResetPeaks();
        break;
      case KeyAction::SendTyped:
        for (const KeyPress& later : Send()) {
          if (std::optional<int> code = Key(later)) return code;
        }
        if (ended_) return EndCode(*ended_);
        break;
    }
    return std::nullopt;
  }

  /// Sends the typed line; returns the keys pressed while it waited.
  std::vector<KeyPress> Send() {
    const std::string line = *ui_.Typed;
    ui_.Typed.reset();
    if (line.size() < 2) return {};  // a ':' alone says nothing
    const Attachment& attachment = follower_.Hold();
    const CommandCheck check = CheckCommand(line, attachment.mode());
    if (!attachment.held() || !model_.HostPresent()) {
      ui_.Notice = "No host: nothing was sent.";
      return {};
    }
    if (check != CommandCheck::Fits) {
      ui_.Notice = CommandCheckText(check);
      return {};
    }
    model_.Note(ClockText(), "sent " + line);
    ui_.Notice = "Waiting for the reply; Esc stops waiting.";
    Draw();
    TypedExchange exchange =
        ExchangeTyped(attachment, line, terminal_, model_, ClockText);
    ui_.Notice.clear();
    if (exchange.Ended) {
      ended_ = exchange.Ended;
      return {};
    }
    if (exchange.Resized) Resize();
    return std::move(exchange.Typed);
  }

  CtlSystem& system_;
  Terminal& terminal_;
  InstanceFollower follower_;
  TopModel model_;
  Clock::duration interval_;
  TopUi ui_;
  TerminalSize size_;
  std::unique_ptr<Screen> shown_;
  std::optional<TerminalEvent> ended_;  // arrived during a reply wait
};

}  // namespace

int RunTop(const TopOptions& options, CtlSystem& system) {
  std::string error;
  std::unique_ptr<Terminal> terminal = system.OpenTerminal(&error);
  if (!terminal) {
    Complain(system, "top needs a terminal (" + error +
                         "); for a pipe or a file use 'kovrelctl stat --watch "
                         "SECONDS'");
    return ExitUsage;
  }
  TopView view(options, system, *terminal);
  return view.Run();
}

}  // namespace kovrel
