#include "ctl/serve/http_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <memory>
#include <optional>

#include "ctl/serve/listen_rule.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

/// What all connections share: the handler, the limits and their count.
struct ServerState {
  const HttpHandler& Handler;
  const HttpLimits& Limits;
  std::size_t Open = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, ServerState& state)
      : stream_(std::move(socket)),
        buffer_(state.Limits.HeaderBytes),
        state_(state) {
    ++state_.Open;
  }
  ~Connection() { --state_.Open; }

  void Start() { ReadRequest(); }

 private:
  void ReadRequest() {
    parser_.emplace();
    parser_->header_limit(
        static_cast<std::uint32_t>(state_.Limits.HeaderBytes));
    // A GET carries no body; anything more is refused, not stored.
    parser_->body_limit(0);
    stream_.expires_after(state_.Limits.RequestTime);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->OnRequest(ec);
        });
  }

  void OnRequest(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof) {
      Close();
      return;
    }
    HttpAnswer answer;
    bool keep_alive = false;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      answer.Status = 431;
    } else if (ec == http::error::body_limit) {
      answer.Status = 413;
    } else if (ec) {
      answer.Status = 400;
    } else {
      const auto& request = parser_->get();
      HttpRequestHead head;
      head.Method = std::string(request.method_string());
      head.Target = std::string(request.target());
      const auto accept = request.find(http::field::accept);
      if (accept != request.end()) head.Accept = std::string(accept->value());
      answer = state_.Handler(head);
      keep_alive = request.keep_alive();
      head_only_ = request.method() == http::verb::head;
    }
    Respond(answer, keep_alive);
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
      response_.body() = answer.Body;
    }
    if (!answer.Allow.empty()) response_.set(http::field::allow, answer.Allow);
    response_.keep_alive(keep_alive);
    response_.prepare_payload();
    if (head_only_) response_.body().clear();
    stream_.expires_after(state_.Limits.RequestTime);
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

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  http::response<http::string_body> response_;
  bool head_only_ = false;
  ServerState& state_;
};

void Accept(tcp::acceptor& acceptor, ServerState& state) {
  acceptor.async_accept(
      [&acceptor, &state](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        if (!ec) {
          if (state.Open < state.Limits.Connections) {
            std::make_shared<Connection>(std::move(socket), state)->Start();
          } else {
            beast::error_code ignored;
            socket.close(ignored);
          }
        }
        Accept(acceptor, state);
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

ServeOutcome ServeHttp(const std::string& address, const HttpLimits& limits,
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

  Accept(acceptor, state);
  const tcp::endpoint bound = acceptor.local_endpoint(ec);
  const std::string shown = bound.address().is_v6()
                                ? "[" + bound.address().to_string() + "]"
                                : bound.address().to_string();
  listening(shown + ":" + std::to_string(bound.port()));
  context.run();
  return ServeOutcome::Stopped;
}

}  // namespace kovrel
