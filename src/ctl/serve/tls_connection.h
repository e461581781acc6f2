// TLS for serve's connections: Linux builds it on OpenSSL; the Windows build
// has no OpenSSL and refuses a configuration that asks for TLS.
#ifndef KOVREL_CTL_SERVE_TLS_CONNECTION_H_
#define KOVREL_CTL_SERVE_TLS_CONNECTION_H_

#include <string>

#include "ctl/serve/http_connection.h"
#include "ctl/serve/web_config.h"

namespace kovrel {

/// In `*start`, what starts a TLS connection on an accepted socket with the
/// certificates `tls` names; false with a message when they cannot be loaded
/// (missing, unreadable, expired, a key that is not the certificate's) or
/// this build has no TLS.
bool TlsConnectionMaker(const TlsSettings& tls, ConnectionMaker* start,
                        std::string* error);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_TLS_CONNECTION_H_
