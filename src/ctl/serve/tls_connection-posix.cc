#include "ctl/serve/tls_connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <cstring>
#include <memory>

namespace kovrel {
namespace {

namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

/// A connection that completes the TLS handshake before its first request,
/// within the idle time.
class TlsConnection : public Connection<TlsStream> {
 public:
  using Connection<TlsStream>::Connection;

  void Start() override {
    RestartIdleTime();
    // A client that connects and says nothing waits like an idle one.
    StartWaiting();
    stream().async_handshake(
        ssl::stream_base::server,
        [self = shared_from_this(), this](beast::error_code ec) {
          StopWaiting();
          if (!ec && !closed()) {
            ReadRequest();
          } else if (!closed() &&
                     ec.category() == boost::asio::error::get_ssl_category() &&
                     ERR_GET_REASON(static_cast<unsigned long>(ec.value())) ==
                         SSL_R_HTTP_REQUEST) {
            SayTlsIsNeeded();
          } else {
            Close();  // no common version, or the client went
          }
        });
  }

 private:
  /// A client that sent plain HTTP learns why it gets no answer, in plain
  /// HTTP, as the ecosystem's exporters tell it.
  void SayTlsIsNeeded() {
    static const char answer[] =
        "HTTP/1.0 400 Bad Request\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Connection: close\r\n\r\n"
        "Client sent an HTTP request to an HTTPS server.\n";
    boost::asio::async_write(
        Socket(), boost::asio::buffer(answer, sizeof answer - 1),
        [self = shared_from_this()](beast::error_code, std::size_t) {
          self->Close();
        });
  }
};

std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  // The reason alone ("No such file or directory"), without OpenSSL's codes.
  if (ERR_SYSTEM_ERROR(code)) return std::strerror(ERR_GET_REASON(code));
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : "unknown reason";
}

int VersionOf(TlsVersion version) {
  switch (version) {
    case TlsVersion::Tls10:
      return TLS1_VERSION;
    case TlsVersion::Tls11:
      return TLS1_1_VERSION;
    case TlsVersion::Tls12:
      return TLS1_2_VERSION;
    case TlsVersion::Tls13:
      return TLS1_3_VERSION;
  }
  return TLS1_2_VERSION;
}

int VerifyModeOf(ClientAuth type) {
  switch (type) {
    case ClientAuth::None:
      return SSL_VERIFY_NONE;
    case ClientAuth::Request:
    case ClientAuth::VerifyIfGiven:
      return SSL_VERIFY_PEER;
    case ClientAuth::RequireAny:
    case ClientAuth::RequireAndVerify:
      return SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
  }
  return SSL_VERIFY_NONE;
}

/// Accepts any certificate the client shows: the two policies that ask for
/// one without checking it.
int AcceptAnyCertificate(int, X509_STORE_CTX*) { return 1; }

bool Fail(const std::string& what, std::string* error) {
  *error = what + ": " + OpenSslError();
  return false;
}

/// The certificate's end of validity passed: refused at start-up rather
/// than served to clients that will all refuse it.
bool Expired(SSL_CTX* context, std::string* error) {
  X509* certificate = SSL_CTX_get0_certificate(context);
  if (certificate == nullptr) return false;
  if (X509_cmp_current_time(X509_get0_notAfter(certificate)) >= 0) {
    return false;
  }
  *error = "the certificate has expired";
  return true;
}

}  // namespace

bool TlsConnectionMaker(const TlsSettings& tls, ConnectionMaker* start,
                        std::string* error) {
  ERR_clear_error();
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION |
                                  SSL_OP_CIPHER_SERVER_PREFERENCE |
                                  SSL_OP_NO_RENEGOTIATION);
  if (SSL_CTX_set_min_proto_version(native, VersionOf(tls.MinVersion)) != 1) {
    return Fail("min_version", error);
  }
  if (SSL_CTX_use_certificate_chain_file(native, tls.CertFile.c_str()) != 1) {
    return Fail("cert_file " + tls.CertFile + " (PEM certificates)", error);
  }
  std::string expired;
  if (Expired(native, &expired)) {
    *error = "cert_file " + tls.CertFile + ": " + expired;
    return false;
  }
  if (SSL_CTX_use_PrivateKey_file(native, tls.KeyFile.c_str(),
                                  SSL_FILETYPE_PEM) != 1) {
    return Fail(
        "key_file " + tls.KeyFile + " (the certificate's PEM private key)",
        error);
  }
  if (SSL_CTX_check_private_key(native) != 1) {
    return Fail("key_file " + tls.KeyFile + " is not the certificate's key",
                error);
  }
  if (!tls.ClientCaFile.empty()) {
    if (SSL_CTX_load_verify_locations(native, tls.ClientCaFile.c_str(),
                                      nullptr) != 1) {
      return Fail("client_ca_file " + tls.ClientCaFile, error);
    }
    STACK_OF(X509_NAME)* names =
        SSL_load_client_CA_file(tls.ClientCaFile.c_str());
    if (names == nullptr)
      return Fail("client_ca_file " + tls.ClientCaFile, error);
    SSL_CTX_set_client_CA_list(native, names);
  }
  const bool checks = tls.ClientAuthType == ClientAuth::VerifyIfGiven ||
                      tls.ClientAuthType == ClientAuth::RequireAndVerify;
  SSL_CTX_set_verify(native, VerifyModeOf(tls.ClientAuthType),
                     checks ? nullptr : AcceptAnyCertificate);
  *start = [context](boost::asio::ip::tcp::socket socket, ServerState& state) {
    std::make_shared<TlsConnection>(state, std::move(socket), *context)
        ->Start();
  };
  return true;
}

}  // namespace kovrel
