// Whether a command waits for its reply: a header of its own, so that a
// program's options name the choice without the whole exchange.
#ifndef KOVREL_HOST_REPLY_WAIT_H_
#define KOVREL_HOST_REPLY_WAIT_H_

namespace kovrel {

/// A line that begins with this waits for its reply.
constexpr char ReplyWaitPrefix = ':';

/// Whether an exchange waits for the reply.
enum class ReplyWait {
  ByPrefix,  // when the line begins with ReplyWaitPrefix
  Always,
  Never,
};

}  // namespace kovrel

#endif  // KOVREL_HOST_REPLY_WAIT_H_
