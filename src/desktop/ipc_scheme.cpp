/*
 * Serves the page's command calls as requests on a custom URI scheme, and sends messages the other
 * way by calling a script function in the page. A request is checked from its headers on the main
 * thread, its body is read on the blocking pool, and the call is routed on the main thread again;
 * the answer may be packed on whichever thread made it and is handed to WebKit through the queue.
 * Messages to pages collect per window in `gathered_` until a single timer sends them all.
 */
#include "desktop/ipc_scheme.hpp"

#include <cstdio>
#include <optional>

#include "desktop/asset_schemes.hpp"
#include "desktop/packed_answer.hpp"
#include "desktop/scheme_response.hpp"

namespace veltrane::desktop {

namespace {

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
    // Missing headers and a missing header both give none, which callers can tell from a header
    // that is present but empty.
    const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// "application/json; charset=UTF-8" -> "application/json"
std::string media_type(const std::optional<std::string>& content_type) {
    std::string type = content_type.value_or("");
    // Without a semicolon `find` gives npos and the whole text is kept. "Text/Plain ; a=b" is cut
    // to "Text/Plain ", loses its trailing space and ends as "text/plain".
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (char& c : type) c = static_cast<char>(g_ascii_tolower(c));
    return type;
}

// Blocks until the whole body is read; runs off the main thread.
std::string read_body(GInputStream* stream) {
    std::string body;
    if (stream == nullptr) return body;
    char chunk[64 * 1024];
    gssize got = 0;
    // A read may return fewer bytes than the chunk holds, so the loop goes on until one returns
    // nothing more.
    while ((got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr)) > 0) {
        body.append(chunk, static_cast<std::size_t>(got));
    }
    return body;
}

void finish(WebKitURISchemeRequest* request, shell::IpcResponse response, bool packed = false) {
    // The page's origin differs from this scheme's, so the browser lets the page's script read the
    // answer only with this header.
    HeaderList headers{{"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
    if (packed) {
        headers.emplace_back(kPackedHeader, "gzip");
        // A script sees only a few basic headers of a cross-origin answer; unless this one is
        // exposed, the page could not tell that the body is packed.
        headers.emplace_back("Access-Control-Expose-Headers", kPackedHeader);
    }
    finish_scheme_request(request, response.status, response.content_type, std::move(response.body), headers);
}

// A large JSON answer is packed where it was made, off the main thread when it
// was made off it.
bool pack(shell::IpcResponse& response, bool asked_unpacked) {
    if (!packs(response.status, response.content_type, response.body.size(), asked_unpacked)) return false;
    auto packed = gzip_packed(response.body);
    // The body is replaced only after packing has worked. On false the response is as it was and
    // goes out plain.
    if (!packed) return false;
    response.body = std::move(*packed);
    return true;
}

// A delivery the page could not take (text that is not JSON, a callback that
// threw) is told on the application's error output, not dropped unseen.
void on_page_received(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    // A finished call gives either a value or an error. The value is of no use here and is only
    // released.
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
        g_object_unref(value);
    }
    if (error != nullptr && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        std::fprintf(stderr, "The page failed on a delivery from the shell: %s\n", error->message);
        std::fflush(stderr);
    }
    g_clear_error(&error);
}

void send_to_page(WebKitWebView* view, const std::string& deliveries_json) {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    // The deliveries travel as a named string argument instead of being pasted into the script's
    // text, so nothing in them needs escaping as script.
    g_variant_builder_add(&arguments, "{sv}", kPageDeliveryArgument,
                          g_variant_new_string(deliveries_json.c_str()));
    webkit_web_view_call_async_javascript_function(view, kPageDeliveryBody.data(),
                                                   static_cast<gssize>(kPageDeliveryBody.size()),
                                                   g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                   on_page_received, nullptr);
}

}  // namespace

IpcScheme::IpcScheme(shell::IpcBridge& bridge, const AppWindows& windows, core::TaskRuntime& tasks,
                     core::MainThreadQueue& main_queue, std::string invoke_key)
    : bridge_(bridge), windows_(windows), tasks_(tasks), main_queue_(main_queue), invoke_key_(std::move(invoke_key)) {}

void IpcScheme::register_on(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, std::string(kIpcScheme).c_str(), on_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marked secure so that a page from a secure origin may call it without being stopped for
    // mixed content, and CORS-enabled because those calls cross origins.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kIpcScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kIpcScheme).c_str());
}

void IpcScheme::on_request(WebKitURISchemeRequest* request, gpointer self) { static_cast<IpcScheme*>(self)->handle(request); }

void IpcScheme::handle(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    shell::IpcRequestHead head;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    head.method = method != nullptr ? method : "";
    head.path = path != nullptr ? path : "";
    head.origin = header(headers, "Origin");
    head.invoke_key = header(headers, std::string(shell::kInvokeKeyHeader).c_str());
    head.content_type = media_type(header(headers, "Content-Type"));
    // The label comes from the view that made the request, not from anything the page says about
    // itself. A view that is not in the list leaves the label at its default.
    if (const AppWindow* window = windows_.by_view(webkit_uri_scheme_request_get_web_view(request))) {
        head.window_label = window->label;
    }
    // Decided from the head alone, so a refused request never has its body read. It is answered at
    // once, before the extra reference is taken.
    if (auto refusal = shell::refuse_foreign_request(head, kAppOrigin, invoke_key_)) {
        finish(request, std::move(*refusal));
        return;
    }
    // The body is read and parsed on the blocking pool; the main thread only
    // queues the call, then routes it once it has been read.
    const bool asked_unpacked = header(headers, std::string(kUnpackedHeader).c_str()).has_value();
    // Keeps the request alive past this handler. The task posted by the function from
    // `answer_later` drops the reference, so each path below must answer exactly once.
    g_object_ref(request);
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    using Read = std::expected<shell::IpcCall, shell::IpcResponse>;
    tasks_.spawn_blocking<Read>(
        [head = std::move(head), body] { return shell::read_ipc_call(head, read_body(body)); },
        [this, request, body, asked_unpacked](std::expected<Read, core::JobFailure> outcome) {
            main_queue_.post([this, request, body, asked_unpacked, outcome = std::move(outcome)]() mutable {
                if (body != nullptr) g_object_unref(body);  // WebKit's objects are let go on the main thread
                if (!outcome) {
                    answer_later(request)({500, "text/plain; charset=utf-8", outcome.error()});
                } else if (!*outcome) {
                    answer_later(request)(std::move(outcome->error()));
                } else {
                    bridge_.route(std::move(**outcome), answer_later(request, asked_unpacked));
                }
            });
        });
}

std::function<void(shell::IpcResponse)> IpcScheme::answer_later(WebKitURISchemeRequest* request,
                                                               bool asked_unpacked) const {
    // Packing happens on the calling thread before the post, which keeps the compression of an
    // answer made elsewhere off the main thread. The queue is captured by reference and must
    // outlive the returned function.
    return [request, asked_unpacked, &queue = main_queue_](shell::IpcResponse response) {
        const bool packed = pack(response, asked_unpacked);
        queue.post([request, packed, response = std::move(response)]() mutable {
            finish(request, std::move(response), packed);
            g_object_unref(request);
        });
    };
}

IpcScheme::~IpcScheme() {
    // The timer holds a bare pointer to this object and would otherwise fire after its end.
    if (send_source_ != 0) g_source_remove(send_source_);
}

void IpcScheme::deliver(const std::string& window, std::uint64_t handler, std::string message_json) {
    // Messages for a window that is not open are dropped at once instead of gathering under its
    // label.
    if (windows_.by_label(window) == nullptr) return;
    gathered_[window].push_back({handler, std::move(message_json)});
    // The first message starts the timer and later ones do not push it back. Messages at 0, 5 and
    // 12 ms leave together at about 16 ms, and one at 20 ms starts a new wait. All windows share
    // this timer.
    if (send_source_ == 0) {
        send_source_ = g_timeout_add(static_cast<guint>(kDeliveryGathering.count()), on_gathered, this);
    }
}

// A running timer is left alone, since other windows may have messages waiting; for this one it
// simply finds nothing.
void IpcScheme::forget_window(const std::string& window) { gathered_.erase(window); }

gboolean IpcScheme::on_gathered(gpointer self) {
    auto* scheme = static_cast<IpcScheme*>(self);
    // Cleared before sending: the source ends with this call, so its id must not be removed later,
    // and a message delivered from now on has to start a new timer.
    scheme->send_source_ = 0;
    scheme->send_gathered();
    return G_SOURCE_REMOVE;
}

void IpcScheme::send_gathered() {
    // Taken out as a whole so that the loop walks a map nobody adds to. The clear is needed
    // because a moved-from map is not guaranteed to be empty.
    auto gathered = std::move(gathered_);
    gathered_.clear();
    for (const auto& [window, deliveries] : gathered) {
        // Looked up again because the window may have closed while its messages were gathering.
        const AppWindow* target = windows_.by_label(window);
        if (target == nullptr || deliveries.empty()) continue;
        send_to_page(target->view, page_deliveries_json(deliveries));
    }
}

}  // namespace veltrane::desktop
