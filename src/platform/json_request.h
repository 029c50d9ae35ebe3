#pragma once
// One request to a service that answers JSON, in the steps every such caller takes: send, read the
// body as text, check the status, decode the record.  Each step fails with the caller's own text
// (an fmt pattern), and a text that quotes the body quotes only what the caller's `show` makes of
// it: that is where a caller masks the secrets an answer may carry, and cuts a long one.  Time
// limits are the request's own (HttpRequest::timeout and ::limits); nothing is retried.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

#include "model/json.h"
#include "model/result.h"
#include "model/result_macros.h"
#include "src/platform/http.h"

namespace fenro {

// The failure texts of one request, in the order its steps can fail.
struct RequestTexts {
  std::string_view send;    // {} = the transport error
  std::string_view read;    // {} = why the body is no text
  std::string_view status;  // {} = the status, {} = the shown body
  std::string_view decode;  // {} = the reader's error, {} = the shown body (a pattern may leave it out)
};

// What a failure text may quote of a body (masked, cut short): called for every failure text
// of a reply, so a caller whose patterns never quote the body may give one that returns "".
using ShowBody = std::function<std::string(std::string_view body)>;

// An answer whose body is text.
struct TextReply {
  long status = 0;
  std::string body;
};

// Sends the request and reads the body as text, whatever the status: texts.send with the transport
// error, texts.read when the body is no UTF-8 text.
Result<TextReply> send_for_text(const HttpRequest& request, const RequestTexts& texts);

// The failure of a reply whose status is no success: `pattern` with the status and the shown body.
Error status_failure(const TextReply& reply, std::string_view pattern, const ShowBody& show);

// The body read as a T, or `pattern` with the reader's error and the shown body.
template <class T>
Result<T> decode_reply(const TextReply& reply, std::string_view pattern, const ShowBody& show) {
  Result<T> record = json::from_text<T>(reply.body);
  if (!record) return err(fmt::format(fmt::runtime(pattern), record.error(), show(reply.body)));
  return record;
}

// The two steps after the body is read: texts.status unless the status is a success, then the
// record or texts.decode.
template <class T>
Result<T> read_reply(const TextReply& reply, const RequestTexts& texts, const ShowBody& show) {
  if (!is_success(reply.status)) return status_failure(reply, texts.status, show);
  return decode_reply<T>(reply, texts.decode, show);
}

// All four steps.
template <class T>
Result<T> fetch_json(const HttpRequest& request, const RequestTexts& texts, const ShowBody& show) {
  ASSIGN_OR_RETURN(TextReply reply, send_for_text(request, texts));
  return read_reply<T>(reply, texts, show);
}

}  // namespace fenro
