/*
 * Builds the answers to WebKit's requests for the shell's URL schemes, from a stream or from a
 * string in memory. Both public functions end in respond(), which sets status and headers and
 * finishes the request. The string form first wraps its body in a memory stream; the stream form
 * answers with status 200.
 */
#include "desktop/scheme_response.hpp"

namespace veltrane::desktop {

namespace {

// Takes over no reference to `stream`: the response holds its own, so a caller that created the
// stream still releases it.
void respond(WebKitURISchemeRequest* request, GInputStream* stream, std::uint64_t size, int status,
             std::string_view content_type, const HeaderList& headers) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    // The header list replaces what set_content_type would say, so the type goes in it too.
    SoupMessageHeaders* http_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(http_headers, "Content-Type", std::string(content_type).c_str());
    soup_message_headers_append(http_headers, "Cache-Control", "no-store");
    // Appended, not replaced: a name listed twice is sent twice, and a Cache-Control from the
    // caller stands beside no-store.
    for (const auto& [name, value] : headers) soup_message_headers_append(http_headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, http_headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

void finish_scheme_request_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, std::uint64_t size,
                                       std::string_view content_type, const HeaderList& headers) {
    respond(request, stream, size, 200, content_type, headers);
}

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string body, const HeaderList& headers) {
    // WebKit may read the body after this function has returned, so it moves to the heap, and the
    // bytes object deletes it with its last reference.
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    respond(request, stream, g_bytes_get_size(bytes), status, content_type, headers);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace veltrane::desktop
