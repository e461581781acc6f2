/*
 * Runs the full-screen `top` view from one loop that samples the host's block at each interval,
 * draws, and otherwise sleeps on the terminal. A sample goes from FollowedBlock through a Snapshot
 * into a TopFrame for the model; Draw then renders the model and ui_ into a fresh Screen and sends
 * only its difference to shown_, so shown_ has to match what the terminal displays or be reset. A
 * typed command blocks that loop: the exchange sleeps in TerminalWaiter, which collects keys, a
 * resize and the end of the terminal for the view to act on afterwards.
 */
#include "ctl/top.h"

#include <chrono>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "ctl/commands.h"
#include "ctl/formats.h"
#include "ctl/screen_update.h"
#include "ctl/snapshot.h"
#include "ctl/top_layout.h"
#include "ctl/top_model.h"
#include "host/block_view.h"
#include "host/command_exchange.h"
#include "host/followed_block.h"
#include "host/reply_waiter.h"
#include "io/blank_bytes.h"
#include "io/code_page.h"
#include "io/control_escapes.h"
#include "io/terminal.h"

namespace kovrel {
namespace {

using Clock = Heartbeat::Clock;

/// How long a typed command waits for its reply, as `send` does by default.
constexpr auto ReplyTimeout = std::chrono::seconds(30);

std::string ClockText() {
  const std::time_t now = std::time(nullptr);
  char text[16] = "--:--:--";
  // One thread: localtime's shared result is safe here.
  if (const std::tm* local = std::localtime(&now)) {
    std::strftime(text, sizeof text, "%H:%M:%S", local);
  }
  return text;
}

std::string BlockText(const Snapshot& snapshot, std::size_t offset) {
  return EscapeControls(AnsiToUtf8(snapshot.Text(offset)));
}

TopReading ReadingOf(const Snapshot& s) {
  using B = InterfaceBlock;
  const auto number = [&s](std::size_t offset) { return s.Number(offset); };
  TopReading r;
  r.ProcessCounter =
      static_cast<std::uint32_t>(number(offsetof(B, ProcessCounter)));
  r.TotalVolumeKB =
      static_cast<std::uint32_t>(number(offsetof(B, TotalVolumeKB)));
  r.OnlineSeconds =
      static_cast<std::uint32_t>(number(offsetof(B, OnlineSeconds)));
  r.OfflineSeconds =
      static_cast<std::uint32_t>(number(offsetof(B, OfflineSeconds)));
  r.UpSpeed = static_cast<std::uint32_t>(number(offsetof(B, UpSpeed)));
  r.DownSpeed = static_cast<std::uint32_t>(number(offsetof(B, DownSpeed)));
  r.NetworkMode = static_cast<std::uint8_t>(number(offsetof(B, NetworkMode)));
  r.SignalPercent =
      static_cast<std::uint8_t>(number(offsetof(B, SignalPercent)));
  // The cast makes the low 16 bits a signed value: 0xFFB5 becomes -75.
  r.SignalDbm = static_cast<std::int16_t>(number(offsetof(B, SignalDbm)));
  r.NetworkName = BlockText(s, offsetof(B, NetworkName));
  r.Plmn = BlockText(s, offsetof(B, Plmn));
  r.Lac = BlockText(s, offsetof(B, Lac));
  r.CellId = BlockText(s, offsetof(B, CellId));
  r.Message = BlockText(s, offsetof(B, Message));
  return r;
}

/// The reply wait of a typed command: sleeps on the terminal, so Esc or
/// Ctrl+C stop waiting, and gives up after ReplyTimeout.
class TerminalWaiter : public ReplyWaiter {
 public:
  explicit TerminalWaiter(Terminal& terminal)
      : terminal_(terminal),
        deadline_(std::chrono::milliseconds(ReplyTimeout).count()) {}
  void Begin() override {}
  // Returning false ends the wait. That happens on a spent deadline, on Esc or Ctrl+C, and when
  // the terminal ends; the caller tells these apart afterwards by expired() and ended().
  bool Sleep(unsigned milliseconds) override {
    milliseconds = deadline_.Cut(milliseconds);
    if (deadline_.expired()) return false;
    // A key or a resize ends the terminal's wait early: only the time that
    // passed counts against the deadline.
    const Clock::time_point start = Clock::now();
    const TerminalEvent event = terminal_.Wait(milliseconds);
    // Rounded up, so a wait cut short by a key after 0.2 ms still costs 1 ms. Rounded down it
    // would cost nothing, and a steady stream of keys could hold off the timeout.
    deadline_.Charge(static_cast<unsigned long long>(
        std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - start)
            .count()));
    if (event.What == TerminalEvent::Resized) resized_ = true;
    if (event.What == TerminalEvent::Ended) {
      ended_ = event;
      return false;
    }
    for (const KeyPress& key : event.Keys) {
      if (key.Kind == KeyKind::Escape || key.Kind == KeyKind::Interrupt) {
        return false;
      }
      typed_.push_back(key);
    }
    return true;
  }
  void End() override {}

  bool expired() const { return deadline_.expired(); }
  bool resized() const { return resized_; }
  const std::optional<TerminalEvent>& ended() const { return ended_; }
  /// Other keys pressed during the wait, for the view to take afterwards.
  const std::vector<KeyPress>& typed() const { return typed_; }

 private:
  Terminal& terminal_;
  Deadline deadline_;
  bool resized_ = false;
  std::optional<TerminalEvent> ended_;
  std::vector<KeyPress> typed_;
};

/// The alternate screen for as long as the view runs, left on every way out.
class FullScreen {
 public:
  explicit FullScreen(Terminal& terminal) : terminal_(terminal) {
    terminal_.Write(EnterFullScreen);
  }
  // The catch matters because destructors are noexcept: a StreamError leaving this one would end
  // the program through std::terminate, also when a failed write in the loop is already unwinding
  // the stack.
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

// Follows the shell convention for signals: signal 15 gives 128 + 15 = 143. Without a signal the
// end counts as a system error.
int EndCode(const TerminalEvent& event) {
  return event.Signal != 0 ? 128 + event.Signal : ExitSystemError;
}

class TopView {
 public:
  // system.Mapping must be set, as it is dereferenced here. The interval may be fractional: 0.5 s
  // becomes 500 ms in the clock's own ticks.
  TopView(const CtlOptions& options, CtlSystem& system, Terminal& terminal)
      : system_(system),
        terminal_(terminal),
        block_(*system.Mapping, options.Instance, ViewRights::AsGranted),
        model_(options.IntervalSeconds),
        interval_(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(options.IntervalSeconds))) {
    ui_.Instance = NameToUtf8(TrimBlanks(options.Instance));
    size_ = terminal_.Size();
  }

  int Run() {
    FullScreen full_screen(terminal_);
    Clock::time_point next = Clock::now();
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (now >= next) {
        Sample(now);
        // Keeps to the beat unless it has fallen a whole interval behind. With 2 s steps, a sample
        // due at 10 and taken at 10.3 is followed by one at 12; taken at 15, after a long reply
        // wait, by one at 17 rather than by a burst of overdue ones.
        next = next + interval_ > now ? next + interval_ : now + interval_;
        Draw();
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
          next - Clock::now());
      // Drawing may have run past `next`; a negative count cast to unsigned would become a very
      // long wait, so it is taken as 0.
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
    TopFrame frame;
    frame.Now = now;
    frame.ClockText = ui_.ClockText = ClockText();
    // Refresh has to come before the read: it may attach anew, and the lambda below takes its view
    // from the attachment that is current when it runs.
    const FollowedBlock::Status status = block_.Refresh();
    Snapshot snapshot;
    const auto read = [this](Snapshot* s) {
      return ReadFields(BlockView(block_.attachment().view()), s);
    };
    // A block that is gone is not read at all, and one that faults during the read counts as gone
    // too; the frame then keeps its default reading.
    if (status == FollowedBlock::Status::Gone ||
        ReadSnapshot(read, &snapshot) == SnapshotOutcome::Faulted) {
      frame.Link = HostLink::Gone;
      ui_.Access.clear();
    } else {
      frame.Link = status == FollowedBlock::Status::Reattached ? HostLink::New
                                                               : HostLink::Same;
      frame.Reading = ReadingOf(snapshot);
      ui_.Access = AccessModeName(block_.attachment().mode());
    }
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
    // Tested before anything else, so Ctrl+C leaves the view even while a command is being typed.
    if (key.Kind == KeyKind::Interrupt) return ExitInterrupted;
    // An open command line takes every other key: 'q' is then a letter, and Esc closes the line,
    // not the help.
    if (ui_.Typed) return Typing(key);
    ui_.Notice.clear();
    if (key.Kind == KeyKind::Escape) ui_.Help = false;
    if (key.Kind != KeyKind::Character) return std::nullopt;
    if (key.Text == "q") return ExitSuccess;
    if (key.Text == "?") ui_.Help = !ui_.Help;
    if (key.Text == "r") model_.ResetPeaks();
    if (key.Text == std::string(1, ReplyWaitPrefix)) {
      // The line starts with its prefix, so it is never empty while Typed is set; Backspace in
      // Typing relies on that.
      ui_.Typed = key.Text;
      ui_.Help = false;
    }
    return std::nullopt;
  }

  std::optional<int> Typing(const KeyPress& key) {
    std::string& line = *ui_.Typed;
    switch (key.Kind) {
      case KeyKind::Character:
        // Command carries bytes of the host's code page: printable ASCII
        // is the same in all of them, and every command word is ASCII.
        if (key.Text.size() == 1 && key.Text[0] >= 0x20 && key.Text[0] < 0x7F &&
            line.size() < CommandSize - 1) {
          line += key.Text;
        }
        break;
      case KeyKind::Backspace:
        // From ":a" this leaves ":", and the next Backspace empties the line, which closes it.
        // `line` refers into ui_.Typed and must not be used after a reset.
        line.pop_back();
        if (line.empty()) ui_.Typed.reset();
        break;
      case KeyKind::Escape:
        ui_.Typed.reset();
        break;
      case KeyKind::Enter:
        // Keys pressed during the wait are replayed through Key, so they can end the view or even
        // type and send another command, which nests a further Send.
        for (const KeyPress& later : Send()) {
          if (std::optional<int> code = Key(later)) return code;
        }
        // Send returns no keys when the terminal ended, so this is where that end becomes the exit
        // code.
        if (ended_) return EndCode(*ended_);
        break;
      case KeyKind::Interrupt:
        break;
    }
    return std::nullopt;
  }

  /// Sends the typed line; returns the keys pressed while it waited.
  std::vector<KeyPress> Send() {
    const std::string line = *ui_.Typed;
    ui_.Typed.reset();
    if (line.size() < 2) return {};  // a ':' alone says nothing
    const Attachment& attachment = block_.attachment();
    const CommandCheck check = CheckCommand(line, attachment.mode());
    if (!attachment.held()) {
      ui_.Notice = "No host: nothing was sent.";
      return {};
    }
    if (check != CommandCheck::Fits) {
      ui_.Notice = CommandCheckText(check);
      return {};
    }
    model_.Note(ClockText(), "sent " + line);
    ui_.Notice = "Waiting for the reply; Esc stops waiting.";
    // The loop in Run stands still during the exchange, so the notice has to be drawn here;
    // samples pause as well.
    Draw();
    BlockView view(attachment.view());
    TerminalWaiter waiter(terminal_);
    std::string reply;
    const ExchangeOutcome outcome = ExchangeCommand(view, line, waiter, &reply);
    ui_.Notice.clear();
    if (waiter.ended()) {
      ended_ = waiter.ended();
      return {};
    }
    const std::string clock = ClockText();
    switch (outcome) {
      case ExchangeOutcome::Replied:
        NoteReply(clock, reply);
        break;
      case ExchangeOutcome::Cancelled:
        model_.Note(clock,
                    waiter.expired() ? "no reply within 30 s"
                                     : "stopped waiting for the reply",
                    waiter.expired());
        break;
      case ExchangeOutcome::TurnCancelled:
        model_.Note(clock,
                    waiter.expired()
                        ? "another program's exchange held the host for 30 s"
                        : "stopped waiting for the turn",
                    waiter.expired());
        break;
      case ExchangeOutcome::FaultedPosting:
      case ExchangeOutcome::FaultedWaiting:
      case ExchangeOutcome::FaultedReading:
        model_.Note(clock, "host gone during the exchange", true);
        break;
    }
    if (waiter.resized()) Resize();
    return waiter.typed();
  }

  /// A reply of several lines (CR LF between them) takes a log line each.
  void NoteReply(const std::string& clock, const std::string& reply) {
    const std::string text = AnsiToUtf8(reply);
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' && text[i] != '\n') {
        lines.back() += text[i];
        continue;
      }
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    }
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Escaped only now: the split above needs the CR and LF characters as they came.
      model_.Note(clock,
                  (i == 0 ? "reply: " : "       ") + EscapeControls(lines[i]));
    }
  }

  CtlSystem& system_;
  Terminal& terminal_;
  FollowedBlock block_;
  TopModel model_;
  Clock::duration interval_;
  TopUi ui_;
  TerminalSize size_;
  std::unique_ptr<Screen> shown_;
  std::optional<TerminalEvent> ended_;  // arrived during a reply wait
};

}  // namespace

int RunTop(const CtlOptions& options, CtlSystem& system) {
  std::string error;
  std::unique_ptr<Terminal> terminal = system.OpenTerminal(&error);
  if (!terminal) {
    system.Error("kovrelctl: top needs a terminal (" + error +
                 "); for a pipe or a file use 'kovrelctl stat --watch "
                 "SECONDS'");
    return ExitUsage;
  }
  // Declared after the terminal and so destroyed before it: the view keeps a reference to it.
  TopView view(options, system, *terminal);
  return view.Run();
}

}  // namespace kovrel
