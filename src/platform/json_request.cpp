/*
 * Sends a request and turns the reply into text, and words the failure for a bad status. The
 * patterns arrive at run time, so fmt checks them only when a failure is formatted and throws on a
 * malformed one.
 */
#include "src/platform/json_request.h"

#include <utility>

#include "src/platform/http_document.h"

namespace fenro {

Result<TextReply> send_for_text(const HttpRequest& request, const RequestTexts& texts) {
  Result<HttpResponse> response = http_send(request);
  if (!response) return err(fmt::format(fmt::runtime(texts.send), response.error()));
  Result<std::string> body = body_as_text(std::move(response->body));
  if (!body) return err(fmt::format(fmt::runtime(texts.read), body.error()));
  return TextReply{response->status, std::move(*body)};
}

Error status_failure(const TextReply& reply, std::string_view pattern, const ShowBody& show) {
  return err(fmt::format(fmt::runtime(pattern), reply.status, show(reply.body)));
}

}  // namespace fenro
