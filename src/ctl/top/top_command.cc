#include "ctl/top/top_command.h"

#include <chrono>

#include "ctl/reply_limit.h"
#include "host/block_view.h"
#include "host/command_exchange.h"
#include "host/reply_waiter.h"
#include "io/code_page.h"
#include "io/control_escapes.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

using Clock = std::chrono::steady_clock;

/// The reply wait of a typed command: sleeps on the terminal, so Esc or
/// Ctrl+C stop waiting, and gives up after DefaultReplyLimit.
class TerminalWaiter : public ReplyWaiter {
 public:
  explicit TerminalWaiter(Terminal& terminal)
      : terminal_(terminal),
        deadline_(std::chrono::milliseconds(DefaultReplyLimit).count()) {}
  void Begin() override {}
  bool Sleep(unsigned milliseconds) override {
    milliseconds = deadline_.Cut(milliseconds);
    if (deadline_.expired()) return false;
    // A key or a resize ends the terminal's wait early: only the time that
    // passed counts against the deadline.
    const Clock::time_point start = Clock::now();
    const TerminalEvent event = terminal_.Wait(milliseconds);
    deadline_.Charge(static_cast<unsigned long long>(
        std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - start)
            .count()));
    if (event.What == TerminalEvent::Resized) seen_.Resized = true;
    if (event.What == TerminalEvent::Ended) {
      seen_.Ended = event;
      return false;
    }
    for (const KeyPress& key : event.Keys) {
      if (key.Kind == KeyKind::Escape || key.Kind == KeyKind::Interrupt) {
        return false;
      }
      seen_.Typed.push_back(key);
    }
    return true;
  }
  void End() override {}

  bool expired() const { return deadline_.expired(); }
  TypedExchange& seen() { return seen_; }

 private:
  Terminal& terminal_;
  Deadline deadline_;
  TypedExchange seen_;
};

}  // namespace

std::vector<std::string> ReplyLogLines(const std::string& reply) {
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
    lines[i] = (i == 0 ? "reply: " : "       ") + EscapeControls(lines[i]);
  }
  return lines;
}

TypedExchange ExchangeTyped(const Attachment& attachment,
                            const std::string& line, Terminal& terminal,
                            TopModel& model, std::string (*clock)()) {
  // With the object, so that the exchange takes its lock and asks whether
  // the block is still whole before each use.
  BlockView view = attachment.block();
  TerminalWaiter waiter(terminal);
  std::string reply;
  const ExchangeOutcome outcome = ExchangeCommand(view, line, waiter, &reply);
  if (waiter.seen().Ended) return std::move(waiter.seen());
  const std::string now = clock();
  const std::string limit = DecimalText(DefaultReplyLimit.count()) + " s";
  switch (outcome) {
    case ExchangeOutcome::Replied:
      for (const std::string& logged : ReplyLogLines(reply)) {
        model.Note(now, logged);
      }
      break;
    case ExchangeOutcome::Cancelled:
      model.Note(now,
                 waiter.expired() ? "no reply within " + limit
                                  : "stopped waiting for the reply",
                 waiter.expired());
      break;
    case ExchangeOutcome::TurnCancelled:
      model.Note(now,
                 waiter.expired()
                     ? "another program's exchange held the host for " + limit
                     : "stopped waiting for the turn",
                 waiter.expired());
      break;
    case ExchangeOutcome::FaultedPosting:
    case ExchangeOutcome::FaultedWaiting:
    case ExchangeOutcome::FaultedReading:
      model.Note(now, "host gone during the exchange", true);
      break;
  }
  return std::move(waiter.seen());
}

}  // namespace kovrel
