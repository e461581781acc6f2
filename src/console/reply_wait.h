// The console's reply waiter: the poll sleep, broken off by Ctrl+C, which is
// caught only while a wait runs.
#ifndef KOVREL_CONSOLE_REPLY_WAIT_H_
#define KOVREL_CONSOLE_REPLY_WAIT_H_

#include <memory>

#include "host/reply_waiter.h"

namespace kovrel {

/// Made once at start: an interrupt that the process was started to ignore
/// stays ignored, through every wait.
std::unique_ptr<ReplyWaiter> SystemReplyWaiter();

/// Ends the process as Ctrl+C ends a program that does not catch it, so a
/// script that ran us stops too (bash breaks a loop off only when its child
/// died of SIGINT). Called after cleaning up, once a wait was broken off.
[[noreturn]] void EndAsInterrupted();

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_REPLY_WAIT_H_
