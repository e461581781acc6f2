// One connection of the HTTP server, over a plain socket or a TLS stream on
// it: reads a request's head, asks the handler, writes the answer, and waits
// for the next request while the client keeps the connection. Inside the
// serve library only: it brings Boost.Beast with it.
#ifndef KOVREL_CTL_SERVE_HTTP_CONNECTION_H_
#define KOVREL_CTL_SERVE_HTTP_CONNECTION_H_

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/read_size.hpp>
// GCC under the sanitizers reports an optional inside Beast's parser as
// maybe read unset: a false report on boost::optional's storage.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "ctl/serve/http_answer_text.h"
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

/// A connection over `Stream`: a plain socket, or a TLS stream on a
/// beast::tcp_stream.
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
    if constexpr (Plain) {
      // Read and written at once, the event loop waiting only for what the
      // socket does not have or take yet. (Its own first wait would make
      // the same switch.)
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
    if constexpr (Plain) {
      return stream_;
    } else {
      return boost::beast::get_lowest_layer(stream_).socket();
    }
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
    if constexpr (Plain) {
      // A plain socket is read at once, the event loop waiting only for
      // what it does not have yet: a new one usually holds its request, and
      // a kept one is waited for. A request that came with the last one
      // (pipelined) is parsed after the event loop's other work, so that a
      // client's stream of them neither holds up the other connections nor
      // deepens the stack with each answer.
      if (!answered_) {
        ReadPlainRequest();
      } else if (buffer_.size() == 0) {
        AwaitRequest();
      } else {
        boost::asio::post(Socket().get_executor(),
                          [self = this->shared_from_this()] {
                            if (!self->closed_) self->ReadPlainRequest();
                          });
      }
    } else {
      // The head only: a method with a body is refused without reading it.
      http::async_read_header(stream_, buffer_, *parser_,
                              [self = this->shared_from_this()](
                                  boost::beast::error_code ec, std::size_t) {
                                self->StopWaiting();
                                self->OnRequest(ec);
                              });
    }
  }

 private:
  static constexpr bool Plain =
      std::is_same<Stream, boost::asio::ip::tcp::socket>::value;

  /// Parses what the buffer holds and reads what the socket has until the
  /// request's head is whole (its body, if any, is never read); waits for
  /// the socket when it runs dry first.
  void ReadPlainRequest() {
    namespace http = boost::beast::http;
    boost::beast::error_code ec;
    for (;;) {
      if (buffer_.size() > 0) {
        buffer_.consume(parser_->put(buffer_.data(), ec));
        if (ec != http::error::need_more) break;  // the head, or a fault
        ec = {};
      }
      const std::size_t room = boost::beast::read_size(buffer_, 65536);
      if (room == 0) {
        ec = http::error::buffer_overflow;
        break;
      }
      buffer_.commit(Socket().read_some(buffer_.prepare(room), ec));
      if (ec == boost::asio::error::would_block) {
        AwaitRequest();
        return;
      }
      if (ec == boost::asio::error::eof) {
        client_ended_ = true;
        if (parser_->got_some()) {
          ec = {};
          parser_->put_eof(ec);  // a head cut short
        } else {
          ec = http::error::end_of_stream;
        }
        break;
      }
      if (ec) break;
    }
    StopWaiting();
    OnRequest(ec);
  }

  void AwaitRequest() {
    Socket().async_wait(
        boost::asio::socket_base::wait_read,
        [self = this->shared_from_this()](boost::beast::error_code ec) {
          if (self->closed_) return;
          if (ec) {
            self->Close();
          } else {
            self->ReadPlainRequest();
          }
        });
  }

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
    AnswerDelivery delivery;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      answer.Status = 431;
    } else if (ec) {
      answer.Status = 400;
    } else {
      const auto& request = parser_->get();
      // A body is never read: the connection ends with the answer.
      const bool bodiless = parser_->is_done();
      delivery.HeadOnly = request.method() == http_verb::head;
      if (!bodiless &&
          (delivery.HeadOnly || request.method() == http_verb::get)) {
        answer.Status = 413;
      } else {
        HttpRequestHead head;
        head.Method = std::string(request.method_string());
        head.Target = OriginForm(std::string(request.target()));
        head.Accept = FieldText(request, http::field::accept);
        head.Authorization = FieldText(request, http::field::authorization);
        answer = state_.Handler(head);
        delivery.KeepAlive = bodiless && request.keep_alive();
        delivery.Gzip =
            WeightOf(
                WeightedList(FieldText(request, http::field::accept_encoding)),
                {"gzip", "*"}) > 0;
      }
    }
    keep_alive_ = delivery.KeepAlive;
    AnswerText(answer, delivery, &head_, &body_);
    RestartIdleTime();
    Write();
  }

  static std::string FieldText(const boost::beast::http::request<
                                   boost::beast::http::empty_body>& request,
                               boost::beast::http::field field) {
    const auto found = request.find(field);
    return found == request.end() ? std::string() : std::string(found->value());
  }

  void Write() {
    const std::array<boost::asio::const_buffer, 2> parts{
        boost::asio::buffer(head_), boost::asio::buffer(body_)};
    auto done = [self = this->shared_from_this()](boost::beast::error_code ec,
                                                  std::size_t) {
      self->Answered(ec);
    };
    if constexpr (Plain) {
      // Most answers fit the socket's buffer; the rest, or all of it when
      // the client reads slowly, goes through the event loop.
      boost::beast::error_code ec;
      const std::size_t sent = Socket().write_some(parts, ec);
      if (sent == head_.size() + body_.size()) {
        Answered(ec);
        return;
      }
      if (ec && ec != boost::asio::error::would_block) {
        Close();
        return;
      }
      boost::beast::buffers_suffix<std::array<boost::asio::const_buffer, 2>>
          rest(parts);
      rest.consume(sent);
      boost::asio::async_write(stream_, rest, std::move(done));
    } else {
      boost::asio::async_write(stream_, parts, std::move(done));
    }
  }

  void Answered(boost::beast::error_code ec) {
    answered_ = true;
    if (ec || !keep_alive_) {
      Close();
    } else {
      ReadRequest();
    }
  }

  Stream stream_;
  boost::beast::flat_buffer buffer_;
  std::optional<
      boost::beast::http::request_parser<boost::beast::http::empty_body>>
      parser_;
  std::string head_;  // the answer on its way
  std::string body_;
  bool keep_alive_ = false;
  bool closed_ = false;
  bool client_ended_ = false;  // its end of stream read, nothing after it
  bool answered_ = false;      // a request has been answered
  std::optional<ServerState::Connections::iterator> waiting_;
  std::optional<ServerState::Connections::iterator> timed_;
  ServerState& state_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_HTTP_CONNECTION_H_
