// How long a command waits for the host's reply unless told otherwise.
#ifndef KOVREL_CTL_REPLY_LIMIT_H_
#define KOVREL_CTL_REPLY_LIMIT_H_

#include <chrono>

namespace kovrel {

/// send's --timeout default, and the limit of a command typed in top: long
/// enough for a slow host, short enough that a script is not stuck for good.
constexpr std::chrono::seconds DefaultReplyLimit{30};

}  // namespace kovrel

#endif  // KOVREL_CTL_REPLY_LIMIT_H_
