// An answer as the bytes that go on the wire: the status line and fields,
// then the body. Written here rather than through a generic message type,
// since every answer has the same few fields and a scrape pays for each
// allocation. Pure but for gzip, so the head is tested without a socket.
#ifndef KOVREL_CTL_SERVE_HTTP_ANSWER_TEXT_H_
#define KOVREL_CTL_SERVE_HTTP_ANSWER_TEXT_H_

#include <string>

#include "ctl/serve/http_server.h"

namespace kovrel {

/// How the answer goes: compressed when the client takes gzip, kept open
/// or closed after it, with its body or (HEAD) without.
struct AnswerDelivery {
  bool Gzip = false;
  bool KeepAlive = false;
  bool HeadOnly = false;
};

/// `answer` as an HTTP/1.1 head in `*head` and the bytes of its body in
/// `*body`. An answer without a body or type gets its status's reason as
/// plain text. The length is the whole body's, also when HEAD leaves it out.
void AnswerText(HttpAnswer& answer, const AnswerDelivery& delivery,
                std::string* head, std::string* body);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_HTTP_ANSWER_TEXT_H_
