// A small HTTP/1.1 server for the exporter: one thread, requests bounded in
// size and time, ended by SIGINT or SIGTERM. The answers come from a handler
// that knows nothing of sockets.
#ifndef KOVREL_CTL_SERVE_HTTP_SERVER_H_
#define KOVREL_CTL_SERVE_HTTP_SERVER_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "ctl/serve/web_config.h"

namespace kovrel {

struct HttpRequestHead {
  std::string Method;         // as sent: "GET", "HEAD", ...
  std::string Target;         // the path and query (an absolute form's too)
  std::string Accept;         // the Accept header, or empty
  std::string Authorization;  // likewise
};

struct HttpAnswer {
  unsigned Status = 200;
  std::string ContentType;
  std::string Body;
  std::string Allow;            // for 405: the methods allowed
  std::string WwwAuthenticate;  // for 401: the scheme to log in with
};

using HttpHandler = std::function<HttpAnswer(const HttpRequestHead&)>;

struct HttpLimits {
  std::size_t HeaderBytes = 8192;  // request line and headers
  // How long a connection may wait to send its next whole request (idle
  // between kept-alive requests or sending slowly), and to take an answer.
  std::chrono::milliseconds IdleTime{10000};
  // Connections held at once. A newcomer beyond them closes the one that
  // has waited longest for a request, so idle sockets never lock out a
  // scrape; it is closed itself only when every other one is being answered.
  std::size_t Connections = 64;
};

/// Splits "HOST:PORT" ("[v6]:PORT" for IPv6); false when it is not one.
bool SplitListenAddress(const std::string& address, std::string* host,
                        unsigned short* port);

/// CannotListen: the address, or what serving takes besides (descriptors
/// for the event loop and the signals), could not be had.
enum class ServeOutcome { Stopped, BadAddress, CannotListen, BadTls };

/// Listens on `address` (through TLS when `tls` asks for it), calls
/// `listening` with the URL bound ("http://HOST:PORT", the port resolved when
/// 0 was asked for) and serves until SIGINT or SIGTERM.
ServeOutcome ServeHttp(const std::string& address, const HttpLimits& limits,
                       const TlsSettings& tls, const HttpHandler& handler,
                       const std::function<void(const std::string&)>& listening,
                       std::string* error);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_HTTP_SERVER_H_
