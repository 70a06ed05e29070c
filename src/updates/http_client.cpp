/*
 * Performs HTTPS GET requests through libcurl and passes the head and body to the caller's
 * handlers as they arrive. http_get runs one transfer per hop, and the two libcurl callbacks
 * record in a shared Hop what they saw and why they stopped. Redirects are followed by its own
 * loop, not by libcurl, so that the caller can judge each target first. One deadline spans all
 * hops, and a failure is sorted by whether a handler declined, the request failed or the body
 * broke off.
 */
#include "updates/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/text.hpp"

namespace veltrane::updates {
namespace {

// Bytes from 0x80 up fail whether char is signed or not, being either negative or above 0x7e.
bool is_visible_or_tab(char c) { return c == '\t' || (c >= 0x21 && c <= 0x7e) || c == ' '; }

// libcurl hands over header lines with their line ending, so CR and LF are cut at the back. The
// line that ends a head becomes empty this way.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// Other 3xx answers, such as 304, are treated as ordinary answers and go to on_head.
bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// call_once makes simultaneous first requests wait until libcurl's global setup is done.
void ensure_curl_ready() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlDeleter>;

CurlList make_list(const std::vector<std::string>& items) {
    curl_slist* list = nullptr;
    for (const std::string& item : items) {
        // The text is copied into the list. On failure the result is null and the old list still
        // has to be freed, so it is kept apart from list.
        curl_slist* grown = curl_slist_append(list, item.c_str());
        if (grown == nullptr) break;
        list = grown;
    }
    return CurlList(list);
}

// One hop of a request: the answer's head as it arrives, and the decision
// taken about it.
struct Hop {
    const HttpHandlers* handlers = nullptr;
    bool follows_redirects = false;
    HttpResponseHead head;
    // Tells a failure in the body from one before the answer's head was complete.
    bool head_done = false;
    bool redirect = false;
    // Set when a handler refuses the answer; holds the handler's message.
    std::optional<std::string> declined;
};

// libcurl calls this once per header line, including the status line and the closing blank line.
// Returning anything but the line's length aborts the transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {  // a new answer's status line (after an interim one)
        // Headers of an interim answer such as 103 must not mix with those of the final one.
        hop.head = {};
        const std::size_t blank = line.find(' ');
        const std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        // "HTTP/2 200" gives 200, and a line without three characters after the blank gives 0. The
        // copy supplies the terminator that strtol needs.
        hop.head.status = rest.size() >= 3 ? std::strtol(std::string(rest.substr(0, 3)).c_str(), nullptr, 10) : 0;
        return length;
    }
    if (trim_blanks(line).empty()) {
        if (hop.head.status >= 100 && hop.head.status < 200) return length;  // interim answer: another follows
        hop.head_done = true;
        if (hop.follows_redirects && is_redirect_status(hop.head.status)) {
            // Names are stored in lower case, so one comparison is enough. A redirect status
            // without a Location goes on to on_head like any other answer.
            const bool has_location = std::any_of(hop.head.headers.begin(), hop.head.headers.end(),
                                                  [](const HttpHeader& h) { return h.name == "location"; });
            if (has_location) {
                hop.redirect = true;
                return length;
            }
        }
        // The handler sees the head before any of the body, so it can refuse a status or a length
        // without reading further.
        if (hop.handlers->on_head) {
            if (auto accepted = hop.handlers->on_head(hop.head); !accepted) {
                hop.declined = std::move(accepted.error());
                return 0;
            }
        }
        return length;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    hop.head.headers.push_back({std::move(name), std::string(trim_blanks(line.substr(colon + 1)))});
    return length;
}

// Returning 0 for a chunk that holds data makes libcurl stop with an error. http_get therefore
// looks at redirect and declined before the result code.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    if (hop.redirect) return 0;  // a redirect's body is never read
    if (hop.handlers->on_chunk) {
        if (auto taken = hop.handlers->on_chunk(std::string_view(data, length)); !taken) {
            hop.declined = std::move(taken.error());
            return 0;
        }
    }
    return length;
}

}  // namespace

// The name must be given in lower case. The first header of that name decides: if its value holds
// other bytes, a later one is not tried. The returned view points into this head.
std::optional<std::string_view> HttpResponseHead::visible_header(std::string_view lower_name) const {
    for (const HttpHeader& header : headers) {
        if (header.name != lower_name) continue;
        if (!std::all_of(header.value.begin(), header.value.end(), is_visible_or_tab)) return std::nullopt;
        return header.value;
    }
    return std::nullopt;
}

// Returns the final answer's head whatever its status, unless on_head refuses it.
std::expected<HttpResponseHead, HttpFailure> http_get(const HttpNetwork& network, const HttpRequest& request,
                                                      const HttpHandlers& handlers) {
    using Stage = HttpFailure::Stage;
    ensure_curl_ready();
    // With a timeout of 30 seconds, a first hop that takes 12 leaves 18 for the next.
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    std::vector<std::string> header_lines;
    for (const HttpHeader& header : request.headers) header_lines.push_back(header.name + ": " + header.value);
    if (request.body_until_close) header_lines.push_back("Connection: close");
    // libcurl does not copy these lists, so they live outside the loop and outlast each handle
    // that uses them.
    const CurlList headers = make_list(header_lines);
    const CurlList connect_to = make_list(network.connect_to);

    std::string url = request.url;
    for (std::size_t requested = 1;; ++requested) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A zero must not reach CURLOPT_TIMEOUT_MS, where it would mean no timeout at all.
        if (left.count() <= 0) return std::unexpected(HttpFailure{Stage::request, "operation timed out"});
        CurlHandle curl(curl_easy_init());
        if (!curl) return std::unexpected(HttpFailure{Stage::request, "could not start an HTTP client"});
        Hop hop;
        hop.handlers = &handlers;
        hop.follows_redirects = static_cast<bool>(request.redirects);
        char error_text[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        // Set on every hop, so a redirect to plain http fails as well.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        // libcurl still works out the redirect's absolute target, which is read below.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!network.extra_ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, network.extra_ca_file.c_str());
        if (connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());
        if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        // Keeps a proxy's answer to CONNECT away from on_header_line, which would take it for the
        // server's.
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // The body then ends when the server closes the connection, not at the announced length.
        // This needs HTTP/1.1, as HTTP/2 has no Connection header.
        if (request.body_until_close) {
            curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
            curl_easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        }
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header_line);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
        const CURLcode done = curl_easy_perform(c);

        // These two cases come before the result code, because a callback that stops the transfer
        // also makes libcurl report an error.
        if (hop.declined) return std::unexpected(HttpFailure{Stage::declined, std::move(*hop.declined)});
        if (hop.redirect) {
            char* target_text = nullptr;
            // The text belongs to the handle, so it is parsed while the handle is still alive.
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target_text);
            const auto target = target_text != nullptr ? core::parse_web_url(target_text) : std::nullopt;
            if (!target) {
                return std::unexpected(HttpFailure{Stage::request, "Update redirect reached an unexpected endpoint"});
            }
            // requested is 1 at the first redirect. The loop has no hop limit of its own, so only
            // this callback and the deadline end a chain.
            if (auto followed = request.redirects(*target, requested); !followed) {
                return std::unexpected(HttpFailure{Stage::request, std::move(followed.error())});
            }
            url = target->serialize();
            continue;
        }
        if (done != CURLE_OK) {
            // The error buffer can stay empty, in which case the general text for the code is
            // used.
            std::string text = error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(done);
            return std::unexpected(HttpFailure{hop.head_done ? Stage::body : Stage::request, std::move(text)});
        }
        return std::move(hop.head);
    }
}

// 404 gives "404 Not Found"; a code that is not in the table, such as 299, gives the number alone.
std::string status_with_reason(long status) {
    static constexpr std::pair<long, std::string_view> kReasons[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"},
        {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
        {208, "Already Reported"}, {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
        {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
        {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"},
        {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
        {413, "Payload Too Large"}, {414, "URI Too Long"}, {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"}, {417, "Expectation Failed"}, {418, "I'm a teapot"},
        {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"},
        {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
        {510, "Not Extended"}, {511, "Network Authentication Required"},
    };
    for (const auto& [code, reason] : kReasons) {
        if (code == status) return std::to_string(status) + ' ' + std::string(reason);
    }
    return std::to_string(status);
}

}  // namespace veltrane::updates
