/*
 * Sends one typed command through ExchangeCommand and turns its outcome into an event of the
 * model's log. The exchange waits through a LimitedWaiter, which hands each sleep on to the view's
 * own waiter and charges the time it took against the reply limit. While the exchange runs, the
 * view's passes may change `stop`, so it is read after the exchange returns. A limit that ran out
 * and a stop with a reason are noted as alarms, a stop by the person is not.
 */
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

/// The view's wait under the reply limit. The view's pass ends early on a
/// key or a frame: only the time that passed counts against the deadline.
class LimitedWaiter : public ReplyWaiter {
 public:
  explicit LimitedWaiter(ReplyWaiter& view)
      : view_(view),
        deadline_(std::chrono::milliseconds(DefaultReplyLimit).count()) {}
  void Begin() override { view_.Begin(); }
  bool Sleep(unsigned milliseconds) override {
    milliseconds = deadline_.Cut(milliseconds);
    // Checked before the view is called, so that a spent limit ends the wait without one more
    // pass.
    if (deadline_.expired()) return false;
    const Clock::time_point start = Clock::now();
    const bool go_on = view_.Sleep(milliseconds);
    // Rounded up: a pass that a key ends after 0.2 ms is charged 1 ms. Rounded down it would cost
    // nothing, and many short passes could stretch the wait past the limit.
    deadline_.Charge(static_cast<unsigned long long>(
        std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - start)
            .count()));
    return go_on;
  }
  void End() override { view_.End(); }

  bool expired() const { return deadline_.expired(); }

 private:
  ReplyWaiter& view_;
  Deadline deadline_;
};

}  // namespace

std::string ReplyLogText(const std::string& reply) {
  const std::string text = AnsiToUtf8(reply);
  // Starts with one empty line, so that back() is valid from the first character and an empty
  // reply still gives "reply: ".
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      lines.back() += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.emplace_back();
  }
  // Drops one empty line at most: "a\r\nb\n" becomes a and b, while "a\n\n" keeps an empty second
  // line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  std::string text_lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Controls are escaped after the split, so the line ends have already done their work. The
    // seven blanks match the width of "reply: ".
    text_lines += (i == 0 ? "reply: " : "\n       ") + EscapeControls(lines[i]);
  }
  return text_lines;
}

void ExchangeTyped(const Attachment& attachment, const std::string& line,
                   ReplyWaiter& view, const WaitStop& stop, TopModel& model,
                   std::string (*clock)()) {
  // With the object, so that the exchange takes its lock for the whole of
  // it and asks whether the block is still whole before each use.
  BlockView block = attachment.block();
  LimitedWaiter waiter(view);
  std::string reply;
  const ExchangeOutcome outcome = ExchangeCommand(block, line, waiter, &reply);
  if (stop.ViewEnds) return;
  const std::string now = clock();
  const std::string limit = DecimalText(DefaultReplyLimit.count()) + " s";
  const bool stopped_by_view = !waiter.expired() && !stop.Reason.empty();
  switch (outcome) {
    case ExchangeOutcome::Replied:
      model.Note(now, ReplyLogText(reply));
      break;
    case ExchangeOutcome::Cancelled:
      model.Note(now,
                 waiter.expired() ? "no reply within " + limit
                 : stopped_by_view
                     ? "stopped waiting for the reply: " + stop.Reason
                     : "stopped waiting for the reply",
                 waiter.expired() || stopped_by_view);
      break;
    case ExchangeOutcome::TurnCancelled:
      model.Note(now,
                 waiter.expired()
                     ? "another program's exchange held the host for " + limit
                 : stopped_by_view
                     ? "stopped waiting for the turn: " + stop.Reason
                     : "stopped waiting for the turn",
                 waiter.expired() || stopped_by_view);
      break;
    case ExchangeOutcome::FaultedPosting:
    case ExchangeOutcome::FaultedWaiting:
    case ExchangeOutcome::FaultedReading:
      model.Note(now, "host gone during the exchange", true);
      break;
  }
}

}  // namespace kovrel
