/*
 * Answers WebKit's requests for the app's own scheme from the assets held in a PageSource.
 * register_page_scheme hooks serve_request into the web context and hands it the source as a raw
 * pointer. Each request is checked for its origin, then answered from the responses made ahead or,
 * if they have nothing for the path, by page_response. The result is wrapped as a GLib stream with
 * its headers, and every path through serve_request finishes the request exactly once, with an
 * answer or an error.
 */
#include "src/shell/page_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <optional>
#include <string>

#include "model/json.h"
#include "src/platform/log.h"
#include "src/shell/navigation.h"
#include "src/shell/page_server.h"
#include "src/shell/scoped_gobject.h"

namespace fenro {

namespace {

void finish_not_found(WebKitURISchemeRequest* request, const std::string& message) {
  GUnique<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& source = *static_cast<PageSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // The origin is tested before any lookup, so a rejected address gets the error even when its
  // path names a real asset.
  if (!uri || !is_app_address(uri)) return finish_not_found(request, "no such page origin");
  std::string_view requested = path ? path : "/";
  // The outer optional says whether an answer was made ahead, the inner one whether that answer
  // has a file. An outer value holding an empty inner one goes straight to "no such file" without
  // a second lookup.
  std::optional<std::optional<PageResponse>> prepared =
      source.prepared ? source.prepared->take(requested) : std::nullopt;
  std::optional<PageResponse> response =
      prepared ? std::move(*prepared) : page_response(source.assets, requested, source.endpoints);
  if (!response) return finish_not_found(request, "no such file: " + std::string(requested));
  // Logs when another key stood in for the path: "/accounts" answered with "/index.html" is
  // logged, "/" answered with it is not.
  if (response->key != requested &&
      !(response->key == "/index.html" && (requested == "/" || requested.empty()))) {
    logger("shell")->debug("No file {} in the page's assets; answered with {}", json::debug_quoted(requested),
                           response->key);
  }
  gsize size = response->bytes.size();
  // g_bytes_new copies the data, because WebKit may still be reading the stream after `response`
  // is gone.
  GUnique<GBytes, g_bytes_unref> bytes(g_bytes_new(response->bytes.data(), size));
  ScopedGObject<GInputStream> stream = TakeGObject(g_memory_input_stream_new_from_bytes(bytes.get()));
  ScopedGObject<WebKitURISchemeResponse> answer =
      TakeGObject(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_content_type(answer.get(), response->content_type.c_str());
  webkit_uri_scheme_response_set_status(answer.get(), 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
  if (!response->content_security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                response->content_security_policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* web_context, PageSource& source) {
  const std::string scheme(kAppScheme);
  // The null destroy notifier means the context never frees the source.
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve_request, &source, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace fenro
