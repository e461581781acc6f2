#include "ctl/serve/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <limits>
#include <list>
#include <memory>
#include <optional>

#include "ctl/serve/descriptor_room.h"
#include "ctl/serve/gzip_body.h"
#include "ctl/serve/http_fields.h"
#include "ctl/serve/listen_rule.h"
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

class Connection;

/// What all connections share: the handler, the limits, the count of open
/// connections and those waiting for a request, the longest waiter first.
struct ServerState {
  const HttpHandler& Handler;
  const HttpLimits& Limits;
  std::size_t Open = 0;
  std::list<Connection*> Waiting;
  // Descriptors left to connections when serving began.
  std::size_t DescriptorRoom = 0;

  /// Closes the connection that has waited longest for a request; false
  /// when every connection is being answered.
  bool MakeRoom();
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, ServerState& state)
      : stream_(std::move(socket)),
        buffer_(state.Limits.HeaderBytes),
        state_(state) {
    ++state_.Open;
  }
  ~Connection() { Close(); }

  void Start() { ReadRequest(); }

  /// Ends the connection now; its pending operation completes as aborted.
  void Close() {
    if (closed_) return;
    closed_ = true;
    StopWaiting();
    --state_.Open;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  void ReadRequest() {
    parser_.emplace();
    parser_->header_limit(
        static_cast<std::uint32_t>(state_.Limits.HeaderBytes));
    // No body is ever read, so its announced size is no reason to refuse.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(state_.Limits.IdleTime);
    waiting_ = state_.Waiting.insert(state_.Waiting.end(), this);
    // The head only: a method with a body is refused without reading it.
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->StopWaiting();
          self->OnRequest(ec);
        });
  }

  void StopWaiting() {
    if (!waiting_) return;
    state_.Waiting.erase(*waiting_);
    waiting_.reset();
  }

  void OnRequest(beast::error_code ec) {
    if (closed_ || ec == http::error::end_of_stream ||
        ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof) {
      Close();
      return;
    }
    HttpAnswer answer;
    bool keep_alive = false;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      answer.Status = 431;
    } else if (ec) {
      answer.Status = 400;
    } else {
      const auto& request = parser_->get();
      // A body is never read: the connection ends with the answer.
      const bool bodiless = parser_->is_done();
      head_only_ = request.method() == http::verb::head;
      if (!bodiless && (head_only_ || request.method() == http::verb::get)) {
        answer.Status = 413;
      } else {
        HttpRequestHead head;
        head.Method = std::string(request.method_string());
        head.Target = OriginForm(std::string(request.target()));
        head.Accept = FieldText(request, http::field::accept);
        answer = state_.Handler(head);
        keep_alive = bodiless && request.keep_alive();
        gzip_ =
            WeightOf(
                WeightedList(FieldText(request, http::field::accept_encoding)),
                {"gzip", "*"}) > 0;
      }
    }
    Respond(answer, keep_alive);
  }

  static std::string FieldText(const http::request<http::empty_body>& request,
                               http::field field) {
    const auto found = request.find(field);
    return found == request.end() ? std::string() : std::string(found->value());
  }

  void Respond(const HttpAnswer& answer, bool keep_alive) {
    response_ = {};
    response_.version(11);
    response_.result(answer.Status);
    response_.set(http::field::server, "kovrelctl");
    if (answer.Body.empty() && answer.ContentType.empty()) {
      response_.set(http::field::content_type, "text/plain; charset=utf-8");
      response_.body() = std::string(http::obsolete_reason(
                             static_cast<http::status>(answer.Status))) +
                         "\n";
    } else {
      response_.set(http::field::content_type, answer.ContentType);
      if (!gzip_ || !GzipBody(answer.Body, &response_.body())) {
        response_.body() = answer.Body;
      } else {
        response_.set(http::field::content_encoding, "gzip");
        response_.set(http::field::vary, "Accept-Encoding");
      }
    }
    if (!answer.Allow.empty()) response_.set(http::field::allow, answer.Allow);
    response_.keep_alive(keep_alive);
    response_.prepare_payload();
    if (head_only_) response_.body().clear();
    stream_.expires_after(state_.Limits.IdleTime);
    http::async_write(
        stream_, response_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (ec || !self->response_.keep_alive()) {
            self->Close();
          } else {
            self->ReadRequest();
          }
        });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  http::response<http::string_body> response_;
  bool head_only_ = false;
  bool gzip_ = false;
  bool closed_ = false;
  std::optional<std::list<Connection*>::iterator> waiting_;
  ServerState& state_;
};

bool ServerState::MakeRoom() {
  if (Waiting.empty()) return false;
  Waiting.front()->Close();
  return true;
}

void Accept(tcp::acceptor& acceptor, net::steady_timer& pause,
            ServerState& state) {
  acceptor.async_accept([&acceptor, &pause, &state](beast::error_code ec,
                                                    tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors or memory: give one back and look again shortly.
      state.MakeRoom();
      pause.expires_after(AcceptPause);
      pause.async_wait([&acceptor, &pause, &state](beast::error_code error) {
        if (!error) Accept(acceptor, pause, state);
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
      std::make_shared<Connection>(std::move(socket), state)->Start();
    } else {
      beast::error_code ignored;
      socket.close(ignored);
    }
    Accept(acceptor, pause, state);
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
                    const HttpHandler& handler,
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
  // Before the context: connections still queued in it when it goes count
  // themselves out of the state.
  ServerState state{handler, limits, 0, {}, 0};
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
  state.DescriptorRoom = DescriptorsLeft();
  Accept(acceptor, pause, state);
  const tcp::endpoint bound = acceptor.local_endpoint(ec);
  const std::string shown = bound.address().is_v6()
                                ? "[" + bound.address().to_string() + "]"
                                : bound.address().to_string();
  listening(shown + ":" + std::to_string(bound.port()));
  context.run();
  return ServeOutcome::Stopped;
}

}  // namespace

ServeOutcome ServeHttp(const std::string& address, const HttpLimits& limits,
                       const HttpHandler& handler,
                       const std::function<void(const std::string&)>& listening,
                       std::string* error) {
  try {
    return Listen(address, limits, handler, listening, error);
  } catch (const boost::system::system_error& failure) {
    // The event loop, its signals and timers take descriptors of their own
    // and throw when none are left.
    *error = "cannot serve on " + address + ": " + failure.code().message();
    return ServeOutcome::CannotListen;
  }
}

}  // namespace kovrel
