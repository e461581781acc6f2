/*
 * Refuses TLS on Windows: it sets a message, returns false and never touches the ConnectionMaker
 * it is given.
 */
#include "ctl/serve/tls_connection.h"

namespace kovrel {

bool TlsConnectionMaker(const TlsSettings&, ConnectionMaker*,
                        std::string* error) {
  *error =
      "tls_server_config: this Windows build has no TLS (no OpenSSL); serve "
      "plain HTTP on loopback, or put a TLS proxy in front of it";
  return false;
}

}  // namespace kovrel
