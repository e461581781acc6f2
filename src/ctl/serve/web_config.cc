/*
 * Turns the text of a web configuration into a WebConfig in two passes: the YAML reader builds a
 * tree of nodes, then a reader for each section walks its entries and checks them. The first
 * problem ends the work: a helper writes a message that starts with the node's line and returns
 * false, which travels up to the loader, where the file's path is put in front. TLS settings that
 * depend on one another are compared only after the whole section is read, so the order of its
 * keys does not matter.
 */
#include "ctl/serve/web_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "ctl/serve/yaml_subset.h"

namespace kovrel {
namespace {

// Keys of the format that serve does not implement: refused by name rather
// than as unknown, so a file written for another exporter says why.
const char* const UnsupportedTop[] = {"http_server_config", "rate_limit"};
const char* const UnsupportedTls[] = {"cert",
                                      "key",
                                      "client_ca",
                                      "max_version",
                                      "cipher_suites",
                                      "curve_preferences",
                                      "prefer_server_cipher_suites",
                                      "client_allowed_sans"};

// The result is always false, so a caller can report and leave in one `return Fail(...)`.
bool Fail(const YamlNode& node, const std::string& what, std::string* error) {
  *error = "line " + std::to_string(node.Line) + ": " + what;
  return false;
}

// `key` is a std::string, so == compares characters and not pointers; N is deduced, so a name
// added to a list needs no count.
template <std::size_t N>
bool Listed(const char* const (&names)[N], const std::string& key) {
  return std::any_of(std::begin(names), std::end(names),
                     [&key](const char* name) { return key == name; });
}

// An empty `section` stands for the top level and drops the "in ..." part; `node` supplies only
// the line number.
bool UnknownKey(const std::string& section, const std::string& key,
                bool unsupported, const YamlNode& node, std::string* error) {
  return Fail(node,
              (unsupported ? "'" + key + "' is not supported by kovrelctl serve"
                           : "unknown key '" + key + "'") +
                  (section.empty() ? "" : " in " + section),
              error);
}

// Refuses a key with nothing after it (Null), a mapping and a quoted empty text, so on true
// `*value` is never empty.
bool Scalar(const YamlNode& node, const std::string& key, std::string* value,
            std::string* error) {
  if (node.Type != YamlNode::Kind::Scalar || node.Text.empty()) {
    return Fail(node, "'" + key + "' needs a value", error);
  }
  *value = node.Text;
  return true;
}

// With the directory /etc/kovrel, server.crt becomes /etc/kovrel/server.crt and
// /etc/kovrel/server.key stays as it is; an empty directory leaves a relative path relative.
std::string Beside(const std::string& directory, const std::string& path) {
  if (path.empty() || path[0] == '/' || directory.empty()) return path;
  return directory + "/" + path;
}

template <class T>
using NameTable = std::pair<const char*, T>;

const NameTable<ClientAuth> ClientAuthNames[] = {
    {"NoClientCert", ClientAuth::None},
    {"RequestClientCert", ClientAuth::Request},
    {"RequireAnyClientCert", ClientAuth::RequireAny},
    {"VerifyClientCertIfGiven", ClientAuth::VerifyIfGiven},
    {"RequireAndVerifyClientCert", ClientAuth::RequireAndVerify}};

const NameTable<TlsVersion> VersionNames[] = {{"TLS10", TlsVersion::Tls10},
                                              {"TLS11", TlsVersion::Tls11},
                                              {"TLS12", TlsVersion::Tls12},
                                              {"TLS13", TlsVersion::Tls13}};

/// The value named `text` in `table`; false when it names none.
template <class T, std::size_t N>
bool Named(const NameTable<T> (&table)[N], const std::string& text, T* value) {
  // The match is exact, case included; when nothing matches, `*value` keeps what it held.
  for (const auto& name : table) {
    if (text == name.first) {
      *value = name.second;
      return true;
    }
  }
  return false;
}

// Stores the keys one by one, then applies the rules that hold between them. The parser has
// already refused duplicate keys, so no key is met twice.
bool ReadTls(const YamlNode& section, const std::string& directory,
             TlsSettings* tls, std::string* error) {
  // Tells an explicit NoClientCert from an absent client_auth_type: both leave ClientAuthType at
  // None, but only the absent one lets a CA switch checking on.
  bool auth_given = false;
  for (const auto& [key, node] : section.Entries) {
    std::string text;
    if (key == "cert_file" || key == "key_file" || key == "client_ca_file") {
      if (!Scalar(node, key, &text, error)) return false;
      (key == "cert_file"  ? tls->CertFile
       : key == "key_file" ? tls->KeyFile
                           : tls->ClientCaFile) = Beside(directory, text);
    } else if (key == "client_auth_type") {
      if (!Scalar(node, key, &text, error)) return false;
      if (!Named(ClientAuthNames, text, &tls->ClientAuthType)) {
        return Fail(node,
                    "client_auth_type '" + text +
                        "' is none of NoClientCert, RequestClientCert, "
                        "RequireAnyClientCert, VerifyClientCertIfGiven, "
                        "RequireAndVerifyClientCert",
                    error);
      }
      auth_given = true;
    } else if (key == "min_version") {
      if (!Scalar(node, key, &text, error)) return false;
      if (!Named(VersionNames, text, &tls->MinVersion)) {
        return Fail(
            node,
            "min_version '" + text + "' is none of TLS10, TLS11, TLS12, TLS13",
            error);
      }
    } else {
      return UnknownKey("tls_server_config", key, Listed(UnsupportedTls, key),
                        node, error);
    }
  }
  // Taken before the chain below can change ClientAuthType. The chain must stay `else if`: after
  // its first branch this value is still false, and the last test would then refuse a CA given
  // without a policy.
  const bool verifies = tls->ClientAuthType == ClientAuth::VerifyIfGiven ||
                        tls->ClientAuthType == ClientAuth::RequireAndVerify;
  if (!tls->ClientCaFile.empty() && !auth_given) {
    // A CA given without a policy means the CA is to be used.
    tls->ClientAuthType = ClientAuth::RequireAndVerify;
  } else if (verifies && tls->ClientCaFile.empty()) {
    return Fail(section,
                "client_auth_type checks certificates: it needs "
                "client_ca_file",
                error);
  } else if (!verifies && !tls->ClientCaFile.empty()) {
    return Fail(section,
                "client_ca_file is given but client_auth_type "
                "checks no certificate",
                error);
  }
  // The two results differ when exactly one of the pair is given; past this point CertFile alone
  // speaks for both.
  if (tls->CertFile.empty() != tls->KeyFile.empty()) {
    return Fail(section,
                tls->CertFile.empty() ? "key_file without cert_file"
                                      : "cert_file without key_file",
                error);
  }
  // Neither file is given here if CertFile is empty. A section with only `min_version: TLS13` is
  // refused, while an empty `{}` passes and leaves TLS off.
  if (tls->CertFile.empty() && (auth_given || !tls->ClientCaFile.empty() ||
                                section.Entries.size() > 0)) {
    return Fail(section, "tls_server_config needs cert_file and key_file",
                error);
  }
  tls->Enabled = !tls->CertFile.empty();
  return true;
}

bool ReadUsers(const YamlNode& section,
               std::map<std::string, std::string>* users, std::string* error) {
  for (const auto& [user, node] : section.Entries) {
    // HTTP Basic sends user:password and splits it at the first colon, so a name holding ':' could
    // never match. A quoted key '' is one way to get an empty name.
    if (user.empty() || user.find(':') != std::string::npos) {
      return Fail(node, "a user name must be non-empty and hold no ':'", error);
    }
    // The message never repeats the hash: it is a secret of sorts.
    if (node.Type != YamlNode::Kind::Scalar || !LooksLikeBcrypt(node.Text)) {
      return Fail(node, "the password of '" + user + "' is not a bcrypt hash",
                  error);
    }
    (*users)[user] = node.Text;
  }
  return true;
}

}  // namespace

// The length is tested first because the fixed indexes after it rely on 60 characters being there.
bool LooksLikeBcrypt(const std::string& hash) {
  // $2b$10$ then 22 characters of salt and 31 of hash, in bcrypt's base64.
  if (hash.size() != 60 || hash[0] != '$' || hash[1] != '2' ||
      std::strchr("aby", hash[2]) == nullptr || hash[3] != '$' ||
      hash[6] != '$') {
    return false;
  }
  // For "$2y$10$..." this is 1 * 10 + 0 = 10. Characters that are not digits give a meaningless
  // number, but the next condition refuses them whatever the cost came to.
  const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
  if (hash[4] < '0' || hash[4] > '3' || hash[5] < '0' || hash[5] > '9' ||
      cost < 4 || cost > 31) {
    return false;
  }
  // Past the 7 characters of the prefix, 53 remain: 22 + 31.
  return std::all_of(hash.begin() + 7, hash.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '.' || c == '/';
  });
}

bool ParseWebConfig(const std::string& text, const std::string& directory,
                    WebConfig* config, std::string* error) {
  YamlNode root;
  // A text that does not parse leaves `*config` as it was; after the reset that follows, a refused
  // key can leave it partly filled.
  if (!ParseYamlSubset(text, &root, error)) return false;
  *config = WebConfig();
  for (const auto& [key, node] : root.Entries) {
    const bool empty = node.Type == YamlNode::Kind::Null;
    if (key == "tls_server_config" || key == "basic_auth_users") {
      if (node.Type == YamlNode::Kind::Scalar) {
        return Fail(node, "'" + key + "' must be a mapping", error);
      }
      // A bare `tls_server_config:` counts as not given, so the defaults stay.
      if (empty) continue;
      if (key == "tls_server_config"
              ? !ReadTls(node, directory, &config->Tls, error)
              : !ReadUsers(node, &config->Users, error)) {
        return false;
      }
    } else {
      return UnknownKey("", key, Listed(UnsupportedTop, key), node, error);
    }
  }
  return true;
}

bool LoadWebConfig(const std::string& path, WebConfig* config,
                   std::string* error) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  // For an empty file this sets failbit on `text`, not on `file`, so the check below passes and
  // the empty text gives the defaults.
  if (file) text << file.rdbuf();
  if (!file || file.bad()) {
    *error = "--web.config.file " + path + ": " + std::strerror(errno);
    return false;
  }
  // /etc/kovrel/web.yml gives /etc/kovrel; a bare web.yml gives an empty directory, and its
  // relative paths then stay relative to the working directory.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string directory =
      slash == std::string::npos ? "" : path.substr(0, slash);
  if (!ParseWebConfig(text.str(), directory, config, error)) {
    *error = "--web.config.file " + path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace kovrel
