// One HTTPS GET through libcurl, for the update checks and the package
// download: the system's trust store and proxy variables, verification
// always on, https only, and no redirect followed by libcurl itself. Each
// redirect is shown to the caller's policy, which follows it or fails the
// request; without a policy a redirect is answered like any other status.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/web/web_url.hpp"

namespace veltrane::updates {

struct HttpHeader {
    std::string name;  // lower case
    std::string value;  // bytes as sent, surrounding blanks removed
};

// How requests reach the servers. Empty in the application: the system's
// trust store and name resolution. The test build of veltrane-cmd adds
// its test authority and sends the test hosts to the loopback server.
struct HttpNetwork {
    std::string extra_ca_file;            // a PEM file of further trust anchors
    std::vector<std::string> connect_to;  // libcurl's "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"
};

// Given the target of a redirect and the number of URLs requested in the
// chain so far (the first included): nothing to follow it, or the reason.
using RedirectPolicy = std::function<std::expected<void, std::string>(const core::WebUrl& target, std::size_t requested)>;

struct HttpRequest {
    std::string url;
    std::vector<HttpHeader> headers;  // names as they are sent
    std::string user_agent;
    std::chrono::milliseconds timeout{30000};  // for the whole chain
    RedirectPolicy redirects;                  // empty: redirects are answers
    // Reads the body to the end of the connection over HTTP/1.1 instead of
    // trusting Content-Length, which libcurl would otherwise refuse when it
    // is not a number; the caller compares the length itself.
    bool body_until_close = false;
};

struct HttpResponseHead {
    long status = 0;
    std::vector<HttpHeader> headers;

    // The header's value when it is present and consists of visible ASCII
    // characters and tabs only (an empty value included).
    std::optional<std::string_view> visible_header(std::string_view lower_name) const;
};

struct HttpFailure {
    enum class Stage {
        request,   // no answer: connection, TLS, time-out, a refused redirect
        body,      // the answer's body broke off
        declined,  // the caller's callback stopped the transfer with `text`
    };
    Stage stage;
    std::string text;
};

// The final answer's head is given to `on_head` before any of its body;
// each piece of the body then goes to `on_chunk`. Either callback ends the
// transfer by returning a message (a failure of stage `declined`).
struct HttpHandlers {
    std::function<std::expected<void, std::string>(const HttpResponseHead&)> on_head;
    std::function<std::expected<void, std::string>(std::string_view chunk)> on_chunk;
};

[[nodiscard]] std::expected<HttpResponseHead, HttpFailure> http_get(const HttpNetwork& network,
                                                                    const HttpRequest& request,
                                                                    const HttpHandlers& handlers);

// "404 Not Found": the status and its standard reason phrase (the number
// alone for a status without one).
std::string status_with_reason(long status);

}  // namespace veltrane::updates
