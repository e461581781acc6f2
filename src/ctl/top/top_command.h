// A command typed in the live view, exchanged with the host while the view
// waits on the terminal, and its outcome noted in the view's log.
#ifndef KOVREL_CTL_TOP_TOP_COMMAND_H_
#define KOVREL_CTL_TOP_TOP_COMMAND_H_

#include <optional>
#include <string>
#include <vector>

#include "ctl/top/top_model.h"
#include "host/attachment.h"
#include "io/terminal.h"

namespace kovrel {

/// What the terminal did while the view waited for a reply.
struct TypedExchange {
  std::vector<KeyPress> Typed;         // other keys, for the view to take
  std::optional<TerminalEvent> Ended;  // the terminal ended the wait
  bool Resized = false;
};

/// Exchanges `line` (already checked) with the block. Esc or Ctrl+C stop the
/// wait, as does DefaultReplyLimit; the outcome and the reply go to the log
/// at `clock` ("HH:MM:SS"), unless the terminal ended.
TypedExchange ExchangeTyped(const Attachment& attachment,
                            const std::string& line, Terminal& terminal,
                            TopModel& model, std::string (*clock)());

/// A reply as log lines: one per line of the reply (CR LF, CR or LF between
/// them; a final line end adds none), the first led by "reply: ".
std::vector<std::string> ReplyLogLines(const std::string& reply);

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_COMMAND_H_
