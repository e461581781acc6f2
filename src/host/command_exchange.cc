#include "host/command_exchange.h"

#include <atomic>

namespace kovrel {

CommandCheck CheckCommand(const std::string& line, AccessMode mode,
                          bool unencodable) {
  if (mode != AccessMode::Write && mode != AccessMode::All) {
    return CommandCheck::NoWriteRight;
  }
  // A stand-in such as "?" would reach the manager as a different command.
  if (unencodable) return CommandCheck::Unencodable;
  // A longer line, or one that a NUL would cut short, would reach the
  // manager as a different command.
  if (line.size() >= CommandSize) return CommandCheck::TooLong;
  if (line.find('\0') != std::string::npos) return CommandCheck::ContainsNul;
  return CommandCheck::Fits;
}

const char* CommandCheckText(CommandCheck check) {
  switch (check) {
    case CommandCheck::NoWriteRight:
      return "You do not have WRITE access.";
    case CommandCheck::Unencodable:
      return "The command holds a character outside the ANSI code page.";
    case CommandCheck::TooLong:
      return "The command is longer than 99 bytes.";
    case CommandCheck::ContainsNul:
      return "The command contains a NUL byte.";
    default:
      return "";
  }
}

// The manager reads Command and writes Reply from its own process. Volatile
// stores keep the compiler's order, not the processor's: on a weakly ordered
// machine the manager could see the new command before the cleared Reply and
// have its answer wiped (the wait would never end), or see the NUL before
// the text. Release fences keep clear -> text -> NUL in order; the acquire
// fence after the first byte of a reply is seen keeps the rest of Reply from
// being read older than that byte.
bool PostCommand(BlockView& view, const std::string& line) {
  if (!view.Intact() || !view.ClearReply()) return false;
  std::atomic_thread_fence(std::memory_order_release);
  if (!view.WriteCommandText(line.data(), line.size())) return false;
  std::atomic_thread_fence(std::memory_order_release);
  return view.EndCommand(line.size());
}

WaitOutcome WaitForReply(const BlockView& view, ReplyWaiter& waiter,
                         PollSchedule schedule) {
  return WaitUntil(
      waiter,
      [&view] {
        bool begun = false;
        if (!view.Intact() || !view.ReplyHasBegun(&begun)) return Look::Faulted;
        if (!begun) return Look::NotYet;
        std::atomic_thread_fence(std::memory_order_acquire);
        return Look::Done;
      },
      schedule);
}

namespace {

/// The object's exchange lock for one exchange, let go at the end.
class ExchangeTurn {
 public:
  explicit ExchangeTurn(const BlockObject* object) : object_(object) {}
  ~ExchangeTurn() {
    if (taken_) object_->UnlockExchange();
  }
  ExchangeTurn(const ExchangeTurn&) = delete;
  ExchangeTurn& operator=(const ExchangeTurn&) = delete;

  /// Takes the lock if it is free; otherwise, unless `rule` lets the line
  /// go without asking again, polls until it is ours (or there is none to
  /// take) or a courtesy's limit has passed. False when the waiter broke
  /// the wait off. An uncontended lock costs no wait.
  bool Take(ReplyWaiter& waiter, PollSchedule schedule, const TurnRule& rule,
            bool line_waits) {
    if (object_ == nullptr) return true;
    LockOutcome outcome = object_->TryLockExchange();
    const bool courtesy = rule.LimitMs != 0;
    if (outcome == LockOutcome::Busy && (line_waits || !courtesy)) {
      DeadlineWaiter limited(rule.Waiter != nullptr ? *rule.Waiter : waiter,
                             rule.LimitMs);
      const WaitOutcome waited = WaitUntil(
          limited,
          [&] {
            outcome = object_->TryLockExchange();
            return outcome == LockOutcome::Busy ? Look::NotYet : Look::Done;
          },
          schedule);
      if (waited == WaitOutcome::Cancelled && !limited.expired()) return false;
    }
    taken_ = outcome == LockOutcome::Taken;
    return courtesy || outcome != LockOutcome::Busy;
  }

 private:
  const BlockObject* object_;
  bool taken_ = false;
};

}  // namespace

ExchangeOutcome ExchangeCommand(BlockView& view, const std::string& line,
                                ReplyWaiter& waiter, std::string* reply,
                                ReplyWait wait, PollSchedule schedule,
                                TurnRule turn) {
  const bool waits = wait == ReplyWait::Always ||
                     (wait == ReplyWait::ByPrefix && !line.empty() &&
                      line[0] == ReplyWaitPrefix);
  ExchangeTurn taken(view.object());
  if (!taken.Take(waiter, schedule, turn, waits)) {
    return ExchangeOutcome::TurnCancelled;
  }
  if (!PostCommand(view, line)) return ExchangeOutcome::FaultedPosting;
  if (waits) {
    switch (WaitForReply(view, waiter, schedule)) {
      case WaitOutcome::Done:
        break;
      case WaitOutcome::Cancelled:
        return ExchangeOutcome::Cancelled;
      case WaitOutcome::Faulted:
        return ExchangeOutcome::FaultedWaiting;
    }
  }
  if (!view.ReadText(&InterfaceBlock::Reply, reply)) {
    return ExchangeOutcome::FaultedReading;
  }
  return ExchangeOutcome::Replied;
}

}  // namespace kovrel
