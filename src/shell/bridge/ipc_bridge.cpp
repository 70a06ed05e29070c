/*
 * Turns an HTTP-style request into a command call and the command's reply into a response.
 * refuse_foreign_request judges the head alone, read_ipc_call decodes the command name and
 * payload, and route sends the call on: names starting with plugin: pass the allow list to
 * call_plugin, the rest go to dispatch_. Both ways answer through one Responder, whose replies
 * ipc_response_for maps to a status and content type.
 */
#include "shell/bridge/ipc_bridge.hpp"

#include <fnmatch.h>

#include <algorithm>

#include "core/json_lone_surrogates.hpp"
#include "core/text.hpp"
#include "shell/command_table.hpp"

namespace veltrane::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

IpcResponse text_response(int status, std::string text) { return {status, "text/plain; charset=utf-8", std::move(text)}; }

// Each % must be followed by two hex digits or the whole text is refused; other bytes, + included,
// pass unchanged. %7C gives 7 * 16 + 12 = 124, the bar between a plugin's module and command.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must exist: for the text %4, i + 2 is 2, equal to the size, so it is refused
        // before text[2] is read.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = core::hex_digit_value(text[i + 1]);
        const int low = core::hex_digit_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

}  // namespace

// An empty result means the request may go on. Origin and key must both match exactly and are
// checked before the method, so a foreign GET is answered 403, not 405.
std::optional<IpcResponse> refuse_foreign_request(const IpcRequestHead& head, std::string_view app_origin,
                                                  std::string_view invoke_key) {
    if (head.origin != app_origin || head.invoke_key != invoke_key) {
        return text_response(403, "This request does not come from the application's page.");
    }
    if (head.method != "POST") return text_response(405, "Command calls must use POST.");
    return std::nullopt;
}

IpcResponse ipc_response_for(const Reply& reply) {
    switch (reply.kind) {
        case Reply::Kind::ok:
            return {200, "application/json", reply.body};
        case Reply::Kind::bytes:
            return {200, "application/octet-stream", reply.body};
        case Reply::Kind::error:
            break;
    }
    return {400, "application/json", reply.body};
}

IpcBridge::IpcBridge(const AppConfig& config, EventHub& events, PluginHost& plugins, Dispatch dispatch)
    : config_(config), events_(events), plugins_(plugins), dispatch_(std::move(dispatch)) {}

// The command must be listed literally, while windows are matched as shell patterns: main* admits
// main-2. fnmatch returns 0 on a match and needs NUL-terminated text, hence the string made from
// the label.
bool IpcBridge::is_allowed(std::string_view plugin_command, std::string_view window) const {
    const bool listed = std::find(config_.allowed_commands.begin(), config_.allowed_commands.end(), plugin_command) !=
                        config_.allowed_commands.end();
    if (!listed) return false;
    const std::string label(window);
    return std::any_of(config_.allowed_windows.begin(), config_.allowed_windows.end(),
                       [&](const std::string& pattern) { return ::fnmatch(pattern.c_str(), label.c_str(), 0) == 0; });
}

std::expected<IpcCall, IpcResponse> read_ipc_call(const IpcRequestHead& head, std::string body) {
    auto name = head.path.starts_with('/') ? percent_decode(std::string_view(head.path).substr(1)) : std::nullopt;
    if (!name || name->empty()) return std::unexpected(text_response(400, "The request does not name a command."));

    // The empty object stays as the payload when a call has no body.
    IpcCall call{std::move(*name), core::Json::object(), head.window_label};
    if (head.content_type == "application/octet-stream") {
        call.payload = RawBytes{std::move(body)};
    } else if (!body.empty()) {
        // JavaScript strings may hold half of a character (a slice cut between
        // a pair, a lone escape typed into a field); JSON.stringify writes it
        // as a lone escape, which no UTF-8 string can hold. Kept as U+FFFD, so
        // that one such value does not make every later save of the workspace fail.
        if (auto mended = core::mend_lone_surrogate_escapes(body)) body = std::move(*mended);
        auto parsed = core::parse_json_deferring(body, deferred_payload_path(call.name));
        if (!parsed) {
            const std::string message = core::fill("invalid payload for command {}: {}", {call.name, parsed.error()});
            // Built as an error Reply, so the page gets status 400 and JSON, as for a command that
            // fails.
            return std::unexpected(ipc_response_for({Reply::Kind::error, core::write_json_compact(core::Json(message))}));
        }
        call.payload = std::move(*parsed);
    }
    return call;
}

void IpcBridge::route(IpcCall call, std::function<void(IpcResponse)> respond) {
    Responder responder([respond = std::move(respond)](Reply reply) { respond(ipc_response_for(reply)); });
    if (call.name.starts_with(kPluginPrefix)) {
        // The shell's own commands run only from windows their list allows.
        if (!call.window_label || !is_allowed(call.name, *call.window_label)) {
            // A call without a window label ends here too, so the label can be dereferenced below.
            responder.reject(core::fill("Command {} not allowed by ACL", {call.name}));
            return;
        }
        // call_plugin takes JSON only, and std::get would throw on raw bytes.
        if (std::holds_alternative<RawBytes>(call.payload)) {
            responder.reject(core::fill("Command {} expects a JSON payload", {call.name}));
            return;
        }
        call_plugin(call.name, std::get<core::Json>(call.payload), *call.window_label, responder);
        return;
    }
    dispatch_(CommandCall{std::move(call.name), std::move(call.payload), std::move(call.window_label), responder, {}});
}

void IpcBridge::call_plugin(const std::string& name, const core::Json& args, const std::string& window,
                            const Responder& responder) {
    // In plugin:event|listen the prefix is 7 long and the bar is at 12, so the module is the 5
    // characters from 7, event, and the command starts at 13, listen.
    const auto bar = name.find('|');
    PluginCall call{name, name.substr(kPluginPrefix.size(), bar - kPluginPrefix.size()), name.substr(bar + 1), args,
                    window};
    if (call.module == "event" && call.command == "listen") {
        auto id = events_.listen(window, args);
        id ? responder.resolve(core::Json(*id)) : responder.reject(id.error());
        return;
    }
    if (call.module == "event" && call.command == "unlisten") {
        auto done = events_.unlisten(window, args);
        done ? responder.resolve(core::Json(nullptr)) : responder.reject(done.error());
        return;
    }
    // A false result means the call was not taken, so the answer has to be given here or the page
    // would be left without one.
    if (!plugins_.call(call, responder)) {
        responder.reject(core::fill("Command {} is not supported on this platform", {name}));
    }
}

}  // namespace veltrane::shell
