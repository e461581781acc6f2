/*
 * Compares whole heads and bodies with the exact text expected, so a field moved, added or dropped
 * fails a row. The first test takes uncompressed answers, with a body of their own or the reason
 * in its place, kept open or closed. The second compresses a repetitive text, using GzipBody
 * itself to learn whether this build can compress and which bytes to expect.
 */
#include "ctl/serve/http_answer_text.h"

#include <gtest/gtest.h>

#include "ctl/serve/gzip_body.h"

namespace kovrel {
namespace {

// The lengths count the newline put after the reason: "Method Not Allowed" is 18 characters, so
// its answer says 19.
TEST(HttpAnswerTextTest, HeadsKeepTheirFieldsInOrder) {
  const struct {
    const char* name;
    HttpAnswer answer;
    AnswerDelivery delivery;
    const char* head;
    const char* body;
  } cases[] = {
      {"kept open",
       {200, "text/plain; version=0.0.4", "a 1\n", "", ""},
       {false, true, false},
       "HTTP/1.1 200 OK\r\nServer: kovrelctl\r\n"
       "Content-Type: text/plain; version=0.0.4\r\n"
       "Content-Length: 4\r\n\r\n",
       "a 1\n"},
      {"closed after it",
       {200, "text/html", "<p>", "", ""},
       {false, false, false},
       "HTTP/1.1 200 OK\r\nServer: kovrelctl\r\nContent-Type: text/html\r\n"
       "Connection: close\r\nContent-Length: 3\r\n\r\n",
       "<p>"},
      {"HEAD: the whole length, no body",
       {200, "text/plain", "a 1\n", "", ""},
       {false, true, true},
       "HTTP/1.1 200 OK\r\nServer: kovrelctl\r\nContent-Type: text/plain\r\n"
       "Content-Length: 4\r\n\r\n",
       ""},
      {"no body: the reason as text",
       {405, "", "", "GET, HEAD", ""},
       {false, false, false},
       "HTTP/1.1 405 Method Not Allowed\r\nServer: kovrelctl\r\n"
       "Content-Type: text/plain; charset=utf-8\r\nAllow: GET, HEAD\r\n"
       "Connection: close\r\nContent-Length: 19\r\n\r\n",
       "Method Not Allowed\n"},
      {"a login asked for",
       {401, "", "", "", "Basic realm=\"kovrelctl\""},
       {false, true, false},
       "HTTP/1.1 401 Unauthorized\r\nServer: kovrelctl\r\n"
       "Content-Type: text/plain; charset=utf-8\r\n"
       "WWW-Authenticate: Basic realm=\"kovrelctl\"\r\n"
       "Content-Length: 13\r\n\r\n",
       "Unauthorized\n"},
      {"431 closes",
       {431, "", "", "", ""},
       {false, false, false},
       "HTTP/1.1 431 Request Header Fields Too Large\r\nServer: kovrelctl\r\n"
       "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n"
       "Content-Length: 32\r\n\r\n",
       "Request Header Fields Too Large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // AnswerText may swap the body out of its argument, so it gets a copy of the const row.
    HttpAnswer answer = c.answer;
    // Text already in both strings must vanish, as a connection reuses its own pair for each
    // answer.
    std::string head = "left over", body = "left over";
    AnswerText(answer, c.delivery, &head, &body);
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(body, c.body);
  }
}

TEST(HttpAnswerTextTest, GzipIsSaidWhereTheBodyIsCompressed) {
  const std::string text(2000, 'x');
  std::string expected;
  const bool compresses = GzipBody(text, &expected);
  for (bool head_only : {false, true}) {
    // Built anew each round, because the uncompressed path takes the body away.
    HttpAnswer answer{200, "text/plain", text, "", ""};
    std::string head, body;
    AnswerText(answer, {true, true, head_only}, &head, &body);
    if (!compresses) {  // a build without zlib sends it as it is
      EXPECT_EQ(head.find("Content-Encoding"), std::string::npos);
      EXPECT_EQ(body, head_only ? "" : text);
      continue;
    }
    // With the connection kept and no Allow or WWW-Authenticate, the length follows Vary directly
    // and ends the head. It is the compressed size, for HEAD too.
    EXPECT_NE(head.find("\r\nContent-Encoding: gzip\r\nVary: Accept-Encoding"
                        "\r\nContent-Length: " +
                        std::to_string(expected.size()) + "\r\n\r\n"),
              std::string::npos)
        << head;
    EXPECT_EQ(body, head_only ? "" : expected);
  }
}

}  // namespace
}  // namespace kovrel
