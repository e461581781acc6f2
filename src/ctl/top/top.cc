#include "ctl/top/top.h"

#include <algorithm>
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
#include "ctl/top/top_recall.h"
#include "ctl/top/top_usage.h"
#include "host/command_exchange.h"
#include "io/code_page.h"
#include "io/number_text.h"
#include "io/terminal.h"

namespace kovrel {
namespace {

using Clock = Heartbeat::Clock;

/// The local time as `format` writes it.
std::string LocalTime(const char* format, const char* unknown) {
  const std::time_t now = std::time(nullptr);
  char text[32];
  // One thread: localtime's shared result is safe here.
  const std::tm* local = std::localtime(&now);
  if (local == nullptr || std::strftime(text, sizeof text, format, local) == 0)
    return unknown;
  return text;
}

std::string ClockText() { return LocalTime("%H:%M:%S", "--:--:--"); }

/// The time of an event of the log, with its date.
std::string StampText() {
  return LocalTime("%Y-%m-%d %H:%M:%S", "----------- --:--:--");
}

std::string TodayText() { return LocalTime("%Y-%m-%d", ""); }

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string DateText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  char text[16];
  const std::tm* local = std::localtime(&time);
  if (local == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d", local) == 0)
    return "----------";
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
  TopView(const TopOptions& options, CtlSystem& system, Terminal& terminal,
          bool ascii, RecordedTotalsSource* recording,
          RecordedSamplesSource* samples)
      : system_(system),
        terminal_(terminal),
        follower_(*system.Mapping, options.Instance, ViewRights::AsGranted),
        model_(std::chrono::duration<double>(options.Interval).count()),
        interval_(options.Interval) {
    ui_.Instance = NameToUtf8(options.Instance);
    ui_.Bits = options.Bits;
    ui_.Ascii = ascii;
    size_ = terminal_.Size();
    if (recording) {
      usage_ = std::make_unique<UsagePoller>(
          *recording, ui_.Instance,
          UsagePoller::Time{UnixNow, DateText, ClockText});
      ui_.Usage = TopUsage();
    }
    if (samples) {
      // Once, before the first frame: the graphs' past, then the live view.
      const double now =
          std::chrono::duration<double>(
              std::chrono::system_clock::now().time_since_epoch())
              .count();
      model_.Note(StampText(),
                  RecallGraphs(*samples, options.Instance, now, &model_));
    }
  }

  int Run() {
    FullScreen full_screen(terminal_);
    next_ = Clock::now();
    for (;;) {
      if (std::optional<int> code = Step(Clock::time_point::max())) {
        return *code;
      }
    }
  }

 private:
  /// A reply wait that keeps the view going: each Sleep is a pass of it.
  class LiveWaiter : public ReplyWaiter {
   public:
    explicit LiveWaiter(TopView& view) : view_(view) {}
    void Begin() override {}
    /// Wakes early on a key or a frame; the exchange polls again then.
    bool Sleep(unsigned milliseconds) override {
      if (std::optional<int> code = view_.Step(
              Clock::now() + std::chrono::milliseconds(milliseconds))) {
        view_.end_code_ = code;
        view_.stop_.ViewEnds = true;
      }
      return !view_.stop_.ViewEnds && !view_.cancel_;
    }
    void End() override {}

   private:
    TopView& view_;
  };

  /// One pass of the view: a frame when one is due, then a wait until the
  /// next one (or `until`) for a key, a resize or a signal, and what that
  /// asks. An exit code when the view ends.
  std::optional<int> Step(Clock::time_point until) {
    Clock::time_point now = Clock::now();
    if (now >= next_) {
      Sample(now);
      next_ = next_ + interval_ > now ? next_ + interval_ : now + interval_;
      Draw();
      if (cancel_) return std::nullopt;
    }
    now = Clock::now();
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::min(next_, until) - now);
    const TerminalEvent event = terminal_.Wait(
        wait.count() > 0 ? static_cast<unsigned>(wait.count()) : 0);
    switch (event.What) {
      case TerminalEvent::Timeout:
        break;
      case TerminalEvent::Resized:
        Redraw();
        break;
      case TerminalEvent::Ended:
        return EndCode(event);
      case TerminalEvent::Suspend:
        Suspend();
        break;
      case TerminalEvent::Resumed:
        terminal_.Write(EnterFullScreen);
        Redraw();
        break;
      case TerminalEvent::KeysPressed:
        for (const KeyPress& key : event.Keys) {
          if (std::optional<int> code = Key(key)) return code;
        }
        Draw();
        break;
    }
    return std::nullopt;
  }

  void Sample(Clock::time_point now) {
    ui_.ClockText = ClockText();
    ui_.Today = TodayText();
    std::optional<TopFrame> frame =
        waiting_
            ? ReadHeldFrame(follower_, now, &ui_.Access)
            : std::optional<TopFrame>(ReadFrame(follower_, now, &ui_.Access));
    if (frame) {
      frame->ClockText = StampText();
      model_.Observe(*frame);
    } else {
      // The object the exchange holds is no longer the instance's: the wait
      // ends, and a frame right after it follows the name again.
      stop_.Reason = "host gone";
      cancel_ = true;
    }
    if (waiting_) ui_.Waiting = WaitLine(now);
    if (usage_) ui_.Usage = usage_->Poll(now);
    // Not every console tells of a resize; each frame looks.
    const TerminalSize size = terminal_.Size();
    if (size.Columns != size_.Columns || size.Rows != size_.Rows) {
      size_ = size;
      shown_.reset();
    }
  }

  void Draw() {
    Screen next(size_.Columns, size_.Rows);
    DrawTop(frozen_ ? *frozen_ : model_, &ui_, &next);
    terminal_.Write(
        ScreenUpdate(shown_.get(), next, system_.Colours, ui_.Ascii));
    shown_ = std::make_unique<Screen>(std::move(next));
  }

  /// Draws the whole screen anew, at the terminal's present size.
  void Redraw() {
    size_ = terminal_.Size();
    shown_.reset();
    Draw();
  }

  /// Stops the process with the shell's screen back, and comes back whole.
  void Suspend() {
    terminal_.Write(LeaveFullScreen);
    const bool stopped = terminal_.Suspend();
    terminal_.Write(EnterFullScreen);
    if (!stopped) ui_.Notice = "This terminal cannot stop the view.";
    Redraw();
  }

  void Pause() {
    if (frozen_) {
      frozen_.reset();
      ui_.PausedAt.clear();
    } else {
      frozen_ = std::make_unique<TopModel>(model_);
      ui_.PausedAt = ClockText();
    }
  }

  /// Handles one key; an exit code when it ends the view.
  std::optional<int> Key(const KeyPress& key) {
    if (waiting_) {
      // Esc and Ctrl+C stop the wait, q ends the view; no second command.
      if (key.Kind == KeyKind::Escape || key.Kind == KeyKind::Interrupt) {
        cancel_ = true;
        return std::nullopt;
      }
      if (key.Kind == KeyKind::Character && key.Text == ":") {
        return std::nullopt;
      }
    }
    switch (ApplyKey(key, &ui_, std::max(1, size_.Rows / 2))) {
      case KeyAction::None:
        break;
      case KeyAction::Quit:
        return ExitSuccess;
      case KeyAction::Interrupt:
        return ExitInterrupted;
      case KeyAction::ResetPeaks:
        model_.ResetPeaks();
        break;
      case KeyAction::Pause:
        Pause();
        break;
      case KeyAction::Suspend:
        Suspend();
        break;
      case KeyAction::Redraw:
        Redraw();
        break;
      case KeyAction::SendTyped:
        if (waiting_) break;
        return Send();
    }
    return std::nullopt;
  }

  std::string WaitLine(Clock::time_point now) const {
    const auto waited =
        std::chrono::duration_cast<std::chrono::seconds>(now - wait_began_);
    return "Waiting " + DecimalText(waited.count()) + " s for the reply to " +
           waited_line_ + "; Esc or Ctrl+C stops waiting";
  }

  /// Sends the typed line and waits for the reply with the view live; an
  /// exit code when the view ended during the wait.
  std::optional<int> Send() {
    const std::string line = *ui_.Typed;
    ui_.Typed.reset();
    if (line.size() < 2) return std::nullopt;  // a ':' alone says nothing
    const Attachment& attachment = follower_.Hold();
    const CommandCheck check = CheckCommand(line, attachment.mode());
    if (!attachment.held() || !model_.HostPresent()) {
      ui_.Notice = "No host: nothing was sent.";
      return std::nullopt;
    }
    if (check != CommandCheck::Fits) {
      ui_.Notice = CommandCheckText(check);
      return std::nullopt;
    }
    if (frozen_) Pause();  // the reply is to be seen
    model_.Note(StampText(), "sent " + line);
    waiting_ = true;
    cancel_ = false;
    stop_ = WaitStop();
    waited_line_ = line;
    wait_began_ = Clock::now();
    ui_.Waiting = WaitLine(wait_began_);
    Draw();
    LiveWaiter waiter(*this);
    ExchangeTyped(attachment, line, waiter, stop_, model_, StampText);
    waiting_ = false;
    ui_.Waiting.clear();
    if (end_code_) return end_code_;
    if (!stop_.Reason.empty()) next_ = Clock::now();  // what is there now
    Draw();
    return std::nullopt;
  }

  CtlSystem& system_;
  Terminal& terminal_;
  InstanceFollower follower_;
  TopModel model_;
  std::unique_ptr<TopModel> frozen_;  // the picture held by p
  Clock::duration interval_;
  Clock::time_point next_;  // the next frame
  TopUi ui_;
  TerminalSize size_;
  std::unique_ptr<Screen> shown_;
  std::unique_ptr<UsagePoller> usage_;  // with a recording
  // The reply wait, while one runs.
  bool waiting_ = false;
  bool cancel_ = false;  // stop waiting
  WaitStop stop_;
  std::optional<int> end_code_;  // the view ended during the wait
  std::string waited_line_;
  Clock::time_point wait_began_;
};

}  // namespace

int RunTop(const TopOptions& options, CtlSystem& system,
           RecordedTotalsSource* recording, RecordedSamplesSource* samples) {
  if (system.DumbTerminal) {
    Complain(system,
             "top needs a terminal that moves its cursor, and TERM is "
             "'dumb'; use 'kovrelctl stat --watch SECONDS'");
    return ExitUsage;
  }
  std::string error;
  std::unique_ptr<Terminal> terminal = system.OpenTerminal(&error);
  if (!terminal) {
    Complain(system, "top needs a terminal (" + error +
                         "); for a pipe or a file use 'kovrelctl stat --watch "
                         "SECONDS'");
    return ExitUsage;
  }
  TopView view(options, system, *terminal, !system.ShowsUtf8(), recording,
               samples);
  return view.Run();
}

}  // namespace kovrel
