// The console's reply waiter: the poll sleep, broken off by Ctrl+C, which is
// caught only while a wait runs.
#ifndef KOVREL_CONSOLE_REPLY_WAIT_H_
#define KOVREL_CONSOLE_REPLY_WAIT_H_

#include <memory>

#include "host/reply_waiter.h"

namespace kovrel {

std::unique_ptr<ReplyWaiter> SystemReplyWaiter();

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_REPLY_WAIT_H_
