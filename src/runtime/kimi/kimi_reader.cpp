// The reading side of a Kimi connection: every line of the agent's output
// is parsed by the reader thread and handed to the dispatcher below; the
// first failure ends the connection.
#include <limits>

#include "core/app_version.hpp"
#include "core/text.hpp"
#include "runtime/kimi/kimi_acp_connection.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime::kimi {
namespace {

constexpr std::size_t kMaxErrorMessageChars = 600;

// A JSON-RPC id that can answer one of our requests.
std::optional<std::uint64_t> our_request_id(const core::Json& message) {
    // Our ids are unsigned numbers, so -1, 7.5 and the text "7" all give none.
    if (!message.is_object()) return std::nullopt;
    const auto id = message.find("id");
    if (id == message.end()) return std::nullopt;
    if (id->is_number_unsigned()) return id->get<std::uint64_t>();
    if (id->is_number_integer() && id->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(id->get<std::int64_t>());
    return std::nullopt;
}

// The first `count` characters of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
    // `end` is a byte offset that moves by whole characters, so the cut never falls inside one:
    // two characters of "éab" end at byte 3.
    std::size_t end = 0;
    for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) core::next_utf8_scalar(text, end);
    return text.substr(0, end);
}

// Tolerates any shape of error: a part that is missing or of the wrong type keeps its default,
// code 0 or "ACP request failed".
std::string acp_error_text(const core::Json& error) {
    std::int64_t code = 0;
    std::string message = "ACP request failed";
    if (error.is_object()) {
        const auto found_code = error.find("code");
        // An unsigned code above the int64 maximum would not survive the conversion, so it is left
        // at 0.
        if (found_code != error.end() && found_code->is_number_integer() &&
            (!found_code->is_number_unsigned() ||
             found_code->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
            code = found_code->get<std::int64_t>();
        }
        const auto found_message = error.find("message");
        if (found_message != error.end() && found_message->is_string()) {
            message = first_characters(found_message->get<std::string>(), kMaxErrorMessageChars);
        }
    }
    return core::fill(
        "Kimi ACP error {}: {}. Complete Kimi login and model configuration in the terminal, then try again.",
        {std::to_string(code), message});
}

}  // namespace

// Hands the message to dispatch_message and emits the line it returns, if any. The lock is
// released by then, because the guard lives inside dispatch_message. A returned error is the text
// that the connection ends with.
std::expected<void, std::string> KimiAcpConnection::handle_message(const core::Json& message) {
    Handled handled;
    try {
        handled = dispatch_message(message);
    } catch (const std::exception&) {
        // Nothing here throws by design; if something does, the state
        // lock is poisoned and the connection cannot be trusted.
        return std::unexpected("Kimi ACP lock unavailable");
    }
    if (!handled) return std::unexpected(handled.error());
    if (*handled) emit(**handled);
    return {};
}

// Sends the first request only. Each later one is sent by the handler of the answer before it,
// starting from on_initialized.
std::expected<void, std::string> KimiAcpConnection::begin_handshake() {
    auto guard = state_.lock();
    if (!guard) return std::unexpected("Kimi ACP lock unavailable");
    const core::Json params{
        {"protocolVersion", 1},
        {"clientInfo", {{"name", "Veltrane"}, {"version", std::string(core::kAppVersion)}}},
        {"clientCapabilities", core::Json::object()},
    };
    return send_request(**guard, KimiStage::initialize, "initialize", params);
}

// Takes the lock for the whole handling of one message, and the handlers it calls rely on that.
// The order of the tests matters: the answer to a close request first, then the end of the turn,
// then responses, then the agent's own requests and notifications.
KimiAcpConnection::Handled KimiAcpConnection::dispatch_message(const core::Json& message) {
    auto guard = state_.lock();
    if (!guard) return std::unexpected("Kimi ACP lock unavailable");
    KimiAcpState& state = **guard;

    const auto id = our_request_id(message);
    // Both parts are needed: an absent close id would equal the absent id of a notification. This
    // comes before the outcome test, which would otherwise swallow the close answer once the turn
    // has ended.
    if (state.close_request_id && id == state.close_request_id) {
        state.close_settled = true;
        return Deferred{};
    }
    if (state.outcome) return Deferred{};  // the turn is over; late messages change nothing

    const auto method = message.is_object() ? message.find("method") : message.end();
    // Whatever has no text method is taken for a response. A message that is not even an object
    // ends up here too and fails there for want of an id.
    if (method == message.end() || !method->is_string()) return handle_response(state, message);
    const auto& name = method->get_ref<const std::string&>();
    if (name == "session/request_permission") return handle_permission_request(state, message);
    if (name == "session/update") return handle_update(state, message);
    if (!message.contains("id")) return Deferred{};  // a notification we do not use
    // A request must get some reply or the agent could wait for it; -32601 is JSON-RPC's code for
    // an unknown method.
    const core::Json refusal{{"jsonrpc", "2.0"},
                             {"id", *message.find("id")},
                             {"error", {{"code", -32601}, {"message", "Client method not supported"}}}};
    if (auto written = write(refusal); !written) return std::unexpected(written.error());
    return Deferred{};
}

// Accepts only the answer to the request last sent, then lets the current stage decide what
// follows. One setup request is in flight at a time, so a single id is enough to match.
KimiAcpConnection::Handled KimiAcpConnection::handle_response(KimiAcpState& state, const core::Json& message) {
    const auto id = our_request_id(message);
    if (!id) return std::unexpected("Kimi ACP response has no request ID");
    if (*id != state.stage_request_id) return std::unexpected("Kimi ACP response did not match the active request");
    // Tested before the cancel flag, so an error from the agent is reported as such even in a
    // cancelled run.
    if (const auto error = message.find("error"); error != message.end()) return std::unexpected(acp_error_text(*error));
    // A cancel during setup takes effect at the next answer: the handler that would send the next
    // request is not called, so the prompt never goes out. Once the prompt is sent, its answer is
    // processed as usual.
    if (state.cancel_requested && state.stage != KimiStage::prompt) {
        return std::unexpected("Kimi prompt interrupted before submission");
    }
    const auto result = message.find("result");
    if (result == message.end()) return std::unexpected("Kimi ACP response has no result");

    // Starts as success, which is what remains for the prompt stage: on_prompt_finished returns
    // nothing and puts its result into state.outcome.
    std::expected<void, std::string> next;
    switch (state.stage) {
        case KimiStage::initialize: next = on_initialized(state, *result); break;
        case KimiStage::session: next = on_session_opened(state, *result); break;
        case KimiStage::mode: next = on_mode_set(state); break;
        case KimiStage::model: next = on_model_set(state, *result); break;
        case KimiStage::thought_level: next = on_thought_level_set(state, *result); break;
        case KimiStage::prompt: on_prompt_finished(state, *result); break;
        default: return std::unexpected("Unsupported Kimi ACP response");
    }
    if (!next) return std::unexpected(next.error());
    return Deferred{};
}

// Turns a session update into a line for the page. Updates for another session are dropped without
// an error.
KimiAcpConnection::Handled KimiAcpConnection::handle_update(KimiAcpState& state, const core::Json& message) {
    const core::Json params = message.value("params", core::Json());
    if (!kimi_same_session(params, state.session_id)) return Deferred{};
    // What session/load replays is history the page already has.
    if (state.stage == KimiStage::session && state.loading_session) return Deferred{};

    core::Json update = params.is_object() ? params.value("update", core::Json()) : core::Json();
    const auto kind = update.is_object() ? update.find("sessionUpdate") : update.end();
    // Keeps the stored options current between requests; the update is still passed on to the page
    // below.
    if (kind != update.end() && *kind == "config_option_update") {
        state.config_options = update.value("configOptions", core::Json());
    }
    // Thought chunks are not shown. An update without a sessionUpdate kind is still passed on.
    if (kind != update.end() && *kind == "agent_thought_chunk") return Deferred{};
    return Deferred{core::Json{{"type", "kimi.acp.update"}, {"update", std::move(update)}}};
}

}  // namespace veltrane::runtime::kimi
