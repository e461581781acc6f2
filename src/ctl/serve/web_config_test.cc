/*
 * Checks the web configuration reader through its public functions, on texts held in memory, so no
 * file or certificate is opened. One test reads a full configuration, one pins the defaults, one
 * goes through refused texts and the start of their messages, and the last tries the bcrypt form
 * check alone. Apart from the first, the tests are tables run in a loop, with SCOPED_TRACE or a
 * streamed value naming the case that failed.
 */
#include "ctl/serve/web_config.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

// Its variant letter is y and its cost field 10. The tests below use it whole or with a few
// characters replaced by position, so another value must keep the same layout.
constexpr const char* Hash =
    "$2y$10$mDwo.lAisC94iLAyP81MCesa29IzH37oigHC/42V2pdJlUprsJPze";

TEST(WebConfigTest, ReadsTlsAndUsers) {
  // The outer std::string makes the following + work, since two C strings cannot be added. The
  // hash stands once plain and once in double quotes, and both must give the same text; the second
  // user's key is quoted too.
  const std::string text = std::string(
                               "# serve behind TLS\n"
                               "tls_server_config:\n"
                               "  cert_file: server.crt\n"
                               "  key_file: /etc/kovrel/server.key\n"
                               "  min_version: TLS13\n"
                               "basic_auth_users:\n"
                               "  prometheus: ") +
                           Hash + "\n  'other user': \"" + Hash + "\"\n";
  WebConfig config;
  std::string error;
  ASSERT_TRUE(ParseWebConfig(text, "/etc/kovrel", &config, &error)) << error;
  EXPECT_TRUE(config.Tls.Enabled);
  EXPECT_EQ(config.Tls.CertFile, "/etc/kovrel/server.crt");  // beside the file
  // An absolute path is kept and the directory is not put in front.
  EXPECT_EQ(config.Tls.KeyFile, "/etc/kovrel/server.key");
  EXPECT_EQ(config.Tls.MinVersion, TlsVersion::Tls13);
  // No client_ca_file is given, so the policy is not raised to RequireAndVerify.
  EXPECT_EQ(config.Tls.ClientAuthType, ClientAuth::None);
  // ASSERT stops the test here on a wrong count, before the lookups with at(), which throw for a
  // missing user.
  ASSERT_EQ(config.Users.size(), 2u);
  EXPECT_EQ(config.Users.at("prometheus"), Hash);
  EXPECT_EQ(config.Users.at("other user"), Hash);
}

TEST(WebConfigTest, DefaultsFollowTheFormat) {
  // The first three cases are the ways to give nothing: no key at all, keys with no value (Null),
  // and an empty mapping. The three must leave TLS off without an error.
  const struct {
    const char* text;
    bool tls;
    ClientAuth auth;
  } cases[] = {
      {"", false, ClientAuth::None},
      {"tls_server_config:\nbasic_auth_users:\n", false, ClientAuth::None},
      {"tls_server_config: {}\n", false, ClientAuth::None},
      {"tls_server_config:\n  cert_file: c\n  key_file: k\n", true,
       ClientAuth::None},
      // A CA without a policy: its certificates are required.
      {"tls_server_config:\n  cert_file: c\n  key_file: k\n"
       "  client_ca_file: ca\n",
       true, ClientAuth::RequireAndVerify},
      {"tls_server_config:\n  cert_file: c\n  key_file: k\n"
       "  client_ca_file: ca\n  client_auth_type: VerifyClientCertIfGiven\n",
       true, ClientAuth::VerifyIfGiven},
      {"tls_server_config:\n  cert_file: c\n  key_file: k\n"
       "  client_auth_type: RequireAnyClientCert\n",
       true, ClientAuth::RequireAny},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WebConfig config;
    std::string error;
    ASSERT_TRUE(ParseWebConfig(c.text, "", &config, &error)) << error;
    EXPECT_EQ(config.Tls.Enabled, c.tls);
    EXPECT_EQ(config.Tls.ClientAuthType, c.auth);
    // None of the cases sets min_version, so this pins the default for each of them.
    EXPECT_EQ(config.Tls.MinVersion, TlsVersion::Tls12);
    EXPECT_TRUE(config.Users.empty());
  }
}

TEST(WebConfigTest, RefusesBadFilesWithoutShowingAHash) {
  const std::string tls = "tls_server_config:\n  cert_file: c\n  key_file: k\n";
  // Messages are given up to the point that tells them apart. Some come from the YAML reader and
  // not from the configuration's own checks: the key given twice and the list.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"tls_config:\n  cert_file: c\n", "line 1: unknown key 'tls_config'"},
      {"rate_limit:\n  burst: 2\n",
       "line 1: 'rate_limit' is not supported by kovrelctl serve"},
      {tls + "  cipher_suites: x\n",
       "line 4: 'cipher_suites' is not supported by kovrelctl serve in "
       "tls_server_config"},
      {tls + "  certfile: x\n",
       "line 4: unknown key 'certfile' in tls_server_config"},
      {"tls_server_config:\n  cert_file: c\n", "line 1: cert_file without "},
      {"tls_server_config:\n  key_file: k\n", "line 1: key_file without "},
      {"tls_server_config:\n  min_version: TLS13\n",
       "line 1: tls_server_config needs cert_file and key_file"},
      {tls + "  min_version: TLS1.2\n", "line 4: min_version 'TLS1.2' is none"},
      {tls + "  client_auth_type: Always\n",
       "line 4: client_auth_type 'Always' is none"},
      {tls + "  client_auth_type: RequireAndVerifyClientCert\n",
       "line 1: client_auth_type checks certificates: it needs client_ca_file"},
      {tls + "  client_ca_file: ca\n  client_auth_type: NoClientCert\n",
       "line 1: client_ca_file is given but client_auth_type checks no"},
      {tls + "  cert_file: again\n", "line 4: 'cert_file' given twice"},
      {"tls_server_config:\n  cert_file:\n  key_file: k\n",
       "line 2: 'cert_file' needs a value"},
      {"tls_server_config: yes\n", "line 1: 'tls_server_config' must be a "},
      {"basic_auth_users:\n  alice: secret\n",
       "line 2: the password of 'alice' is not a bcrypt hash"},
      {"basic_auth_users:\n  alice: $2y$10$short\n",
       "line 2: the password of 'alice' is not a bcrypt hash"},
      {std::string("basic_auth_users:\n  'a:b': ") + Hash + "\n",
       "line 2: a user name must be non-empty and hold no ':'"},
      {"basic_auth_users:\n  - alice\n", "line 2: a list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WebConfig config;
    std::string error;
    EXPECT_FALSE(ParseWebConfig(c.text, "", &config, &error));
    // Compares only as many characters as the expected text has, so the rest of a message may
    // change without breaking the case.
    EXPECT_EQ(error.compare(0, std::string(c.error).size(), c.error), 0)
        << error;
    // Matters most for the cases with `$2y$10$short` and with a full hash under a bad user name: a
    // message that quoted the value would contain "$2".
    EXPECT_EQ(error.find("$2"), std::string::npos) << error;
  }
}

TEST(WebConfigTest, KnowsABcryptHashByItsForm) {
  // Positions count from 0: 2 is the variant letter, 4 and 5 are the cost, and 20 falls in the
  // salt, which takes 7 to 28. The added "x" makes 61 characters, and the SHA-512 text is refused
  // by its length already.
  const struct {
    std::string hash;
    bool bcrypt;
  } cases[] = {
      {Hash, true},
      {std::string(Hash).replace(2, 1, "b"), true},
      {std::string(Hash).replace(2, 1, "x"), false},   // no such variant
      {std::string(Hash).replace(4, 2, "03"), false},  // cost below 4
      {std::string(Hash).replace(4, 2, "32"), false},  // cost above 31
      {std::string(Hash).replace(20, 1, "!"), false},  // not bcrypt's base64
      {std::string(Hash) + "x", false},
      {"$6$salt$hash", false},  // SHA-512 crypt
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LooksLikeBcrypt(c.hash), c.bcrypt) << c.hash;
  }
}

}  // namespace
}  // namespace kovrel
