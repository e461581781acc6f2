/*
 * Builds the head field by field and settles the body on the way: the reason phrase, a gzip copy
 * or the answer's own bytes. Content-Length comes last because it needs the final body, and only
 * then may HEAD drop the bytes.
 */
#include "ctl/serve/http_answer_text.h"

#include <boost/beast/http.hpp>

#include "ctl/serve/gzip_body.h"

namespace kovrel {
namespace {

void AddField(const char* name, const std::string& value, std::string* head) {
  head->append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

void AnswerText(HttpAnswer& answer, const AnswerDelivery& delivery,
                std::string* head, std::string* body) {
  namespace http = boost::beast::http;
  const auto reason =
      http::obsolete_reason(static_cast<http::status>(answer.Status));
  head->clear();
  head->append("HTTP/1.1 ")
      .append(std::to_string(answer.Status))
      .append(" ")
      .append(reason.data(), reason.size())
      .append("\r\nServer: kovrelctl\r\n");
  bool gzipped = false;
  // An empty body that has a type skips this and is sent under that type.
  if (answer.Body.empty() && answer.ContentType.empty()) {
    AddField("Content-Type", "text/plain; charset=utf-8", head);
    body->assign(reason.data(), reason.size()).append("\n");
  } else {
    AddField("Content-Type", answer.ContentType, head);
    gzipped = delivery.Gzip && GzipBody(answer.Body, body);
    if (gzipped) {
      head->append("Content-Encoding: gzip\r\nVary: Accept-Encoding\r\n");
    } else {
      // The swap saves a copy and replaces whatever a failed GzipBody left in *body; the caller's
      // answer loses its text.
      body->swap(answer.Body);
    }
  }
  if (!answer.Allow.empty()) AddField("Allow", answer.Allow, head);
  if (!answer.WwwAuthenticate.empty()) {
    AddField("WWW-Authenticate", answer.WwwAuthenticate, head);
  }
  // HTTP/1.1 keeps a connection unless told otherwise.
  if (!delivery.KeepAlive) head->append("Connection: close\r\n");
  AddField("Content-Length", std::to_string(body->size()), head);
  head->append("\r\n");
  if (delivery.HeadOnly) body->clear();
}

}  // namespace kovrel
