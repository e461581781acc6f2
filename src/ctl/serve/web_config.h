// serve's web configuration file (--web.config.file), in the format that
// Prometheus exporters share: TLS for the listening socket and users allowed
// in with a bcrypt hash of their password. Reading the file is pure: the
// certificates it names are opened later, by whoever sets up TLS.
#ifndef KOVREL_CTL_SERVE_WEB_CONFIG_H_
#define KOVREL_CTL_SERVE_WEB_CONFIG_H_

#include <map>
#include <string>

namespace kovrel {

/// Whom the server asks for a certificate, and what it does with one.
enum class ClientAuth {
  None,             // NoClientCert
  Request,          // RequestClientCert: asked for, not checked
  RequireAny,       // RequireAnyClientCert: needed, not checked
  VerifyIfGiven,    // VerifyClientCertIfGiven
  RequireAndVerify  // RequireAndVerifyClientCert
};

enum class TlsVersion { Tls10, Tls11, Tls12, Tls13 };

struct TlsSettings {
  bool Enabled = false;  // a cert_file and key_file were given
  std::string CertFile;  // paths resolved beside the configuration file
  std::string KeyFile;
  std::string ClientCaFile;  // empty: no client certificates are checked
  ClientAuth ClientAuthType = ClientAuth::None;
  TlsVersion MinVersion = TlsVersion::Tls12;
};

struct WebConfig {
  TlsSettings Tls;
  std::map<std::string, std::string> Users;  // user to bcrypt hash
};

/// The configuration in `text`, read from a file in `directory` (relative
/// paths in it are taken from there); false with a message for a file that
/// is not YAML of the supported subset, holds a key that is unknown or not
/// supported, or a value that is wrong. No message repeats a hash.
bool ParseWebConfig(const std::string& text, const std::string& directory,
                    WebConfig* config, std::string* error);

/// The file at `path` read and parsed; the message names the file.
bool LoadWebConfig(const std::string& path, WebConfig* config,
                   std::string* error);

/// Whether `hash` has the form of a bcrypt hash ($2a$, $2b$ or $2y$).
bool LooksLikeBcrypt(const std::string& hash);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_WEB_CONFIG_H_
