#include "ctl/serve/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <csignal>
#include <memory>

#include "ctl/serve/descriptor_room.h"
#include "ctl/serve/http_connection.h"
#include "ctl/serve/listen_rule.h"
#include "ctl/serve/tls_connection.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

/// After a failed accept (descriptors or memory short) the next one would
/// fail as well: wait this long rather than spin.
constexpr std::chrono::milliseconds AcceptPause{50};

/// Descriptors that idle connections leave free: a scrape opens blocks and
/// /proc files, and with none left it would report live hosts as failed
/// (blocks held between scrapes take from them too).
constexpr unsigned DescriptorReserve = 8;

}  // namespace

bool ServerState::MakeRoom() {
  if (Waiting.empty()) return false;
  Waiting.front()->Close();
  return true;
}

void ServerState::Renew(ConnectionBase& connection,
                        std::optional<Connections::iterator>* place) {
  connection.Deadline = std::chrono::steady_clock::now() + Limits.IdleTime;
  // Every deadline is one idle time after its renewal, so the end of the
  // list is the latest.
  if (*place) {
    Timed.splice(Timed.end(), Timed, **place);
  } else {
    *place = Timed.insert(Timed.end(), &connection);
  }
  // An armed timer fires no later than the earliest deadline and then
  // looks again: renewals only ever move deadlines on.
  if (Sweep != nullptr && !SweepArmed) ArmSweep(connection.Deadline);
}

void ServerState::ArmSweep(std::chrono::steady_clock::time_point at) {
  SweepArmed = true;
  Sweep->expires_at(at);
  Sweep->async_wait([this](beast::error_code ec) {
    SweepArmed = false;
    if (!ec) CloseExpired();
  });
}

void ServerState::CloseExpired() {
  const auto now = std::chrono::steady_clock::now();
  while (!Timed.empty() && Timed.front()->Deadline <= now) {
    Timed.front()->Close();  // which takes it out of Timed
  }
  // With no connection left the timer stays off, and an idle server sleeps.
  if (!Timed.empty()) ArmSweep(Timed.front()->Deadline);
}

void StartPlainConnection(tcp::socket socket, ServerState& state) {
  std::make_shared<Connection<tcp::socket>>(state, std::move(socket))->Start();
}

namespace {

void Accept(tcp::acceptor& acceptor, net::steady_timer& pause,
            ServerState& state, const ConnectionMaker& start) {
  acceptor.async_accept([&acceptor, &pause, &state, &start](
                            beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors or memory: give one back and look again shortly.
      state.MakeRoom();
      pause.expires_after(AcceptPause);
      pause.async_wait(
          [&acceptor, &pause, &state, &start](beast::error_code error) {
            if (!error) Accept(acceptor, pause, state, start);
          });
      return;
    }
    // Near the descriptor limit a waiting connection gives its descriptor
    // back as well; a newcomer is kept all the same when none waits.
    if (state.Open >= state.Limits.Connections ||
        state.Open + DescriptorReserve >= state.DescriptorRoom) {
      state.MakeRoom();
    }
    if (state.Open < state.Limits.Connections) {
      start(std::move(socket), state);
    } else {
      beast::error_code ignored;
      socket.close(ignored);
    }
    Accept(acceptor, pause, state, start);
  });
}

}  // namespace

bool SplitListenAddress(const std::string& address, std::string* host,
                        unsigned short* port) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string name = address.substr(0, colon);
  if (name.front() == '[') {
    if (name.size() < 3 || name.back() != ']') return false;
    name = name.substr(1, name.size() - 2);
  } else if (name.find(':') != std::string::npos) {
    return false;  // an IPv6 host needs its brackets
  }
  const std::string digits = address.substr(colon + 1);
  // Five digits at most, as a port is written.
  const std::optional<uint64_t> value =
      digits.size() > 5 ? std::nullopt : ParseDigits(digits, 10, 65535);
  if (!value) return false;
  *host = name;
  *port = static_cast<unsigned short>(*value);
  return true;
}

namespace {

ServeOutcome Listen(const std::string& address, const HttpLimits& limits,
                    const TlsSettings& tls, const HttpHandler& handler,
                    const std::function<void(const std::string&)>& listening,
                    std::string* error) {
  std::string host;
  unsigned short port = 0;
  beast::error_code ec;
  net::ip::address ip;
  if (SplitListenAddress(address, &host, &port)) {
    ip = net::ip::make_address(host, ec);
  }
  if (host.empty() || ec) {
    *error = "not an address to listen on (HOST:PORT, the host as digits): " +
             address;
    return ServeOutcome::BadAddress;
  }
  ConnectionMaker start = StartPlainConnection;
  if (tls.Enabled && !TlsConnectionMaker(tls, &start, error)) {
    return ServeOutcome::BadTls;
  }
  // Before the context: connections still queued in it when it goes count
  // themselves out of the state.
  ServerState state{handler, limits};
  net::io_context context(1);
  tcp::acceptor acceptor(context);
  const tcp::endpoint endpoint(ip, port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec && ListenReusesAddress()) {
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
  }
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + address + ": " + ec.message();
    return ServeOutcome::CannotListen;
  }
  net::signal_set signals(context, SIGINT, SIGTERM);
  signals.async_wait([&context](beast::error_code, int) { context.stop(); });

  net::steady_timer pause(context);
  net::steady_timer sweep(context);
  state.Sweep = &sweep;
  state.DescriptorRoom = DescriptorsLeft();
  Accept(acceptor, pause, state, start);
  const tcp::endpoint bound = acceptor.local_endpoint(ec);
  const std::string shown = bound.address().is_v6()
                                ? "[" + bound.address().to_string() + "]"
                                : bound.address().to_string();
  listening((tls.Enabled ? "https://" : "http://") + shown + ":" +
            std::to_string(bound.port()));
  context.run();
  return ServeOutcome::Stopped;
}

}  // namespace

ServeOutcome ServeHttp(const std::string& address, const HttpLimits& limits,
                       const TlsSettings& tls, const HttpHandler& handler,
                       const std::function<void(const std::string&)>& listening,
                       std::string* error) {
  try {
    return Listen(address, limits, tls, handler, listening, error);
  } catch (const boost::system::system_error& failure) {
    // The event loop, its signals and timers take descriptors of their own
    // and throw when none are left.
    *error = "cannot serve on " + address + ": " + failure.code().message();
    return ServeOutcome::CannotListen;
  }
}

}  // namespace kovrel
