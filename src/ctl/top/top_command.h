// A command typed in the live view, exchanged with the host while the view
// waits on the terminal, and its outcome noted in the view's log.
#ifndef KOVREL_CTL_TOP_TOP_COMMAND_H_
#define KOVREL_CTL_TOP_TOP_COMMAND_H_

#include <optional>
#include <string>

#include "ctl/top/top_model.h"
#include "host/attachment.h"
#include "host/reply_waiter.h"

namespace kovrel {

/// Why the view stopped a reply wait, for the log.
struct WaitStop {
  bool ViewEnds = false;  // q, a signal, a closed terminal: nothing is noted
  std::string Reason;     // empty: the person stopped it (Esc, Ctrl+C)
};

/// Exchanges `line` (already checked) with the block while `view` passes
/// the time: its Sleep runs the view's frames and keys, and returns false
/// to stop waiting, telling why in `stop`. DefaultReplyLimit stops it too.
/// The outcome and the reply go to the log at `clock()`, unless the view
/// ends.
void ExchangeTyped(const Attachment& attachment, const std::string& line,
                   ReplyWaiter& view, const WaitStop& stop, TopModel& model,
                   std::string (*clock)());

/// A reply as one event of the log: a line per line of the reply (CR LF,
/// CR or LF between them; a final line end adds none) joined by LF, the
/// first led by "reply: ".
std::string ReplyLogText(const std::string& reply);

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_COMMAND_H_
