/*
 * Checks SplitListenAddress against a table of well-formed and malformed addresses.
 */
#include "ctl/serve/http_server.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(HttpServerTest, ListenAddressesAreHostAndPort) {
  const struct {
    const char* text;
    bool ok;
    const char* host;
    unsigned short port;
  } cases[] = {
      {"127.0.0.1:19984", true, "127.0.0.1", 19984},
      {"0.0.0.0:0", true, "0.0.0.0", 0},
      {"[::1]:9", true, "::1", 9},
      {"::1:9", false, "", 0},
      {"127.0.0.1", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {":80", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:8o", false, "", 0},
      {"[]:80", false, "", 0},
  };
  // 65536 has five digits and so passes the length check; only the upper bound of 65535 refuses
  // it.
  for (const auto& c : cases) {
    std::string host = "";
    unsigned short port = 0;
    EXPECT_EQ(SplitListenAddress(c.text, &host, &port), c.ok) << c.text;
    // A refused address leaves both outputs unwritten, so they are compared only on success.
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

}  // namespace
}  // namespace kovrel
