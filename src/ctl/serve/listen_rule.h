// How a listening socket takes its port on this system.
#ifndef KOVREL_CTL_SERVE_LISTEN_RULE_H_
#define KOVREL_CTL_SERVE_LISTEN_RULE_H_

namespace kovrel {

/// POSIX: true, so a restart binds while old connections linger in
/// TIME_WAIT. Windows: false, since there the option lets a second socket
/// take a port that another one holds.
bool ListenReusesAddress();

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_LISTEN_RULE_H_
