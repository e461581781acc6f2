// One connection of the HTTP server, over a plain socket or a TLS stream on
// it: reads a request's head, asks the handler, writes the answer, and waits
// for the next request while the client keeps the connection. Inside the
// serve library only: it brings Boost.Beast with it.
#ifndef KOVREL_CTL_SERVE_HTTP_CONNECTION_H_
#define KOVREL_CTL_SERVE_HTTP_CONNECTION_H_

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "ctl/serve/gzip_body.h"
#include "ctl/serve/http_fields.h"
#include "ctl/serve/http_server.h"

namespace kovrel {

class ConnectionBase {
 public:
  virtual ~ConnectionBase() = default;
  /// Ends the connection now; its pending operation completes as aborted.
  virtual void Close() = 0;

  /// When the client, silent or slow, has had the idle time for its request
  /// or for taking its answer.
  std::chrono::steady_clock::time_point Deadline;
};

/// What all connections share: the handler, the limits, the count of open
/// connections and those waiting for a request, the longest waiter first.
struct ServerState {
  using Connections = std::list<ConnectionBase*>;

  ServerState(const HttpHandler& handler, const HttpLimits& limits)
      : Handler(handler), Limits(limits) {}

  const HttpHandler& Handler;
  const HttpLimits& Limits;
  std::size_t Open = 0;
  Connections Waiting;
  // Every open connection, the earliest deadline first: one timer watches
  // them all, so a request or an answer arms no timer of its own.
  Connections Timed;
  boost::asio::steady_timer* Sweep = nullptr;  // none: deadlines not kept
  bool SweepArmed = false;
  // Descriptors left to connections when serving began.
  std::size_t DescriptorRoom = 0;

  /// Closes the connection that has waited longest for a request; false
  /// when every connection is being answered.
  bool MakeRoom();

  /// Moves `connection` (at `place` in Timed, or not there yet) to the end
  /// of Timed with a deadline one idle time from now.
  void Renew(ConnectionBase& connection,
             std::optional<Connections::iterator>* place);

 private:
  void ArmSweep(std::chrono::steady_clock::time_point at);
  void CloseExpired();
};

/// Starts a connection on an accepted socket: plain, or TLS.
using ConnectionMaker =
    std::function<void(boost::asio::ip::tcp::socket, ServerState&)>;

/// The plain one.
void StartPlainConnection(boost::asio::ip::tcp::socket socket,
                          ServerState& state);

/// A connection over `Stream`, a beast::tcp_stream or a layer on one.
template <class Stream>
class Connection : public ConnectionBase,
                   public std::enable_shared_from_this<Connection<Stream>> {
 public:
  template <class... StreamArgs>
  Connection(ServerState& state, StreamArgs&&... stream_args)
      : stream_(std::forward<StreamArgs>(stream_args)...),
        buffer_(state.Limits.HeaderBytes),
        state_(state) {
    ++state_.Open;
  }
  ~Connection() override { Close(); }

  /// A layer that must greet its peer first (TLS) does so, then reads.
  virtual void Start() {
    if constexpr (WritesAtOnce) {
      // Instead of the event loop's own switch: the same one call, and an
      // answer can then be written without waiting when the socket has room.
      boost::beast::error_code ignored;
      Socket().non_blocking(true, ignored);
    }
    ReadRequest();
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    StopWaiting();
    if (timed_) state_.Timed.erase(*timed_);
    timed_.reset();
    --state_.Open;
    boost::beast::error_code ignored;
    // Once the client has ended its stream and nothing is left to read,
    // close alone ends ours. Otherwise the end goes first, so that what is
    // still unread (a body refused) does not reset the answer on its way.
    if (!client_ended_) {
      Socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    }
    Socket().close(ignored);
  }

 protected:
  using http_verb = boost::beast::http::verb;

  Stream& stream() { return stream_; }
  ServerState& state() { return state_; }
  bool closed() const { return closed_; }

  boost::asio::ip::tcp::socket& Socket() {
    return boost::beast::get_lowest_layer(stream_).socket();
  }
  /// The client has the idle time from now for its next step.
  void RestartIdleTime() { state_.Renew(*this, &timed_); }

  /// Counts the connection among those waiting for their client, which a
  /// newcomer may close to make room.
  void StartWaiting() {
    waiting_ = state_.Waiting.insert(state_.Waiting.end(), this);
  }
  void StopWaiting() {
    if (!waiting_) return;
    state_.Waiting.erase(*waiting_);
    waiting_.reset();
  }

  void ReadRequest() {
    namespace http = boost::beast::http;
    parser_.emplace();
    parser_->header_limit(
        static_cast<std::uint32_t>(state_.Limits.HeaderBytes));
    // No body is ever read, so its announced size is no reason to refuse.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    RestartIdleTime();
    StartWaiting();
    // The head only: a method with a body is refused without reading it.
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](
                                boost::beast::error_code ec, std::size_t) {
                              self->StopWaiting();
                              self->OnRequest(ec);
                            });
  }

 private:
  void OnRequest(boost::beast::error_code ec) {
    namespace http = boost::beast::http;
    // An error of the parse is answered; any other (the peer went, the
    // time ran out, a TLS record that does not decrypt) ends the connection.
    const bool parse_error =
        ec && ec != http::error::end_of_stream &&
        ec.category() ==
            http::make_error_code(http::error::bad_target).category();
    if (closed_ || (ec && !parse_error)) {
      client_ended_ = ec == http::error::end_of_stream;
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
      head_only_ = request.method() == http_verb::head;
      if (!bodiless && (head_only_ || request.method() == http_verb::get)) {
        answer.Status = 413;
      } else {
        HttpRequestHead head;
        head.Method = std::string(request.method_string());
        head.Target = OriginForm(std::string(request.target()));
        head.Accept = FieldText(request, http::field::accept);
        head.Authorization = FieldText(request, http::field::authorization);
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

  static std::string FieldText(const boost::beast::http::request<
                                   boost::beast::http::empty_body>& request,
                               boost::beast::http::field field) {
    const auto found = request.find(field);
    return found == request.end() ? std::string() : std::string(found->value());
  }

  void Respond(HttpAnswer& answer, bool keep_alive) {
    namespace http = boost::beast::http;
    serializer_.reset();  // it refers to the last answer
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
        response_.body() = std::move(answer.Body);
      } else {
        response_.set(http::field::content_encoding, "gzip");
        response_.set(http::field::vary, "Accept-Encoding");
      }
    }
    if (!answer.Allow.empty()) response_.set(http::field::allow, answer.Allow);
    if (!answer.WwwAuthenticate.empty()) {
      response_.set(http::field::www_authenticate, answer.WwwAuthenticate);
    }
    response_.keep_alive(keep_alive);
    response_.prepare_payload();
    if (head_only_) response_.body().clear();
    RestartIdleTime();
    serializer_.emplace(response_);
    if constexpr (WritesAtOnce) {
      // Most answers fit the socket's buffer; the rest, or all of it when
      // the client reads slowly, goes through the event loop.
      boost::beast::error_code ec;
      http::write(Socket(), *serializer_, ec);
      if (!ec) {
        Answered(ec);
        return;
      }
    }
    http::async_write(
        stream_, *serializer_,
        [self = this->shared_from_this()](boost::beast::error_code ec,
                                          std::size_t) { self->Answered(ec); });
  }

  void Answered(boost::beast::error_code ec) {
    if (ec || !response_.keep_alive()) {
      Close();
    } else {
      ReadRequest();
    }
  }

  // A plain socket, non-blocking, is written at once; a TLS stream only
  // through its own writes.
  static constexpr bool WritesAtOnce =
      std::is_same<Stream, boost::beast::tcp_stream>::value;

  Stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<
      boost::beast::http::request_parser<boost::beast::http::empty_body>>
      parser_;
  boost::beast::http::response<boost::beast::http::string_body> response_;
  std::optional<
      boost::beast::http::response_serializer<boost::beast::http::string_body>>
      serializer_;
  bool head_only_ = false;
  bool gzip_ = false;
  bool closed_ = false;
  bool client_ended_ = false;  // its end of stream read, nothing after it
  std::optional<ServerState::Connections::iterator> waiting_;
  std::optional<ServerState::Connections::iterator> timed_;
  ServerState& state_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_HTTP_CONNECTION_H_
