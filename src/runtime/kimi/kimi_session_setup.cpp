// Opening a Kimi conversation: the answers to initialize, the session, the
// approval mode, the model and the reasoning effort, each sending the next
// request, and the prompt that follows them.
#include "core/json_members.hpp"
#include "core/text.hpp"
#include "runtime/kimi/kimi_acp_connection.hpp"
#include "runtime/kimi/kimi_approval_record.hpp"
#include "runtime/kimi/kimi_config_options.hpp"
#include "runtime/launch_arguments.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime::kimi {
namespace {

using core::member_or_null;
using core::text_member_is;

// Entries that are not objects with a matching text id are simply passed over.
bool has_mode(const core::Json& available, std::string_view id) {
    for (const auto& mode : available) {
        if (text_member_is(mode, "id", id)) return true;
    }
    return false;
}

// Needs an open session: session_id is dereferenced unchecked, so this may be used only after
// on_session_opened has succeeded.
core::Json config_request(const KimiAcpState& state, std::string_view config_id, std::string_view value) {
    return {{"sessionId", *state.session_id}, {"configId", config_id}, {"value", value}};
}

constexpr std::string_view kModelCategory = "model";
constexpr std::string_view kModelId = "model";
constexpr std::string_view kThoughtCategory = "thought_level";
constexpr std::string_view kThoughtId = "thinking";

}  // namespace

// Checks that the agent is the supported one, notes whether it can close sessions, then opens a
// new session or loads the turn's. A refusal here comes before any session exists.
std::expected<void, std::string> KimiAcpConnection::on_initialized(KimiAcpState& state, const core::Json& result) {
    const core::Json& version = member_or_null(result, "protocolVersion");
    // The type is tested first, so a version sent as the text "1" is refused instead of making
    // get() throw.
    const bool version_one = version.is_number_integer() && version.get<std::int64_t>() == 1;
    if (!version_one || !text_member_is(member_or_null(result, "agentInfo"), "name", "Kimi Code CLI")) {
        return std::unexpected(
            "Kimi adapter requires Kimi Code CLI (ACP version 1); legacy Python kimi-cli is not supported");
    }
    const core::Json& capabilities = member_or_null(result, "agentCapabilities");
    // An empty object counts as support; true or a missing member does not.
    state.close_supported = member_or_null(member_or_null(capabilities, "sessionCapabilities"), "close").is_object();

    const auto turn = routed_turn();
    const StartRequest& request = turn->request;
    core::Json params{{"cwd", request.directory}, {"mcpServers", core::Json::array()}};
    if (!request.session_id) return send_request(state, KimiStage::session, "session/new", params);
    // Only a literal true counts. Falling back to session/new would start a conversation without
    // the history the user expects.
    if (member_or_null(capabilities, "loadSession") != true) {
        return std::unexpected(
            "This Kimi version does not support resuming sessions. The run was stopped without creating an empty "
            "session.");
    }
    // The flag makes handle_update drop the replayed history, and the stored id is what
    // on_session_opened compares the answer with.
    state.session_id = request.session_id;
    state.loading_session = true;
    params["sessionId"] = *request.session_id;
    return send_request(state, KimiStage::session, "session/load", params);
}

// Settles the session id, restores an earlier approval and picks the mode to request. All of this
// happens before the prompt is sent, so a failure here stops the run with no instruction given.
std::expected<void, std::string> KimiAcpConnection::on_session_opened(KimiAcpState& state, const core::Json& result) {
    // A new session must come back with a non-empty id. A loaded one may leave it out, but a text
    // id must equal the one requested.
    const core::Json& returned = member_or_null(result, "sessionId");
    if (!state.loading_session) {
        if (!returned.is_string() || returned.get_ref<const std::string&>().empty()) {
            return std::unexpected("Kimi ACP session ID missing");
        }
        state.session_id = returned.get<std::string>();
    } else if (returned.is_string() && returned != *state.session_id) {
        return std::unexpected(
            "The session returned by Kimi does not match the requested session. No instruction was sent.");
    }
    emit_session_lines(state, state.loading_session);
    state.config_options = member_or_null(result, "configOptions");

    // Skipped when already approved. A missing record just means not approved, while an id that is
    // not a plain identifier ends the setup, because it would become a file name.
    if (!state.session_approved) {
        const auto turn = routed_turn();
        auto approved = kimi_session_approved_by_record(data_dir_, turn->request, state.session_id);
        if (!approved) return std::unexpected(approved.error());
        state.session_approved = *approved;
    }

    const core::Json& available = member_or_null(member_or_null(result, "modes"), "availableModes");
    if (!available.is_array()) return std::unexpected("Kimi did not advertise approval modes");
    // "yolo" needs both an approval and an agent that lists it. An approved session whose agent
    // offers only "default" runs in that mode, and handle_permission_request still answers its
    // requests automatically.
    const std::string_view wanted = state.session_approved && has_mode(available, "yolo") ? "yolo" : "default";
    if (!has_mode(available, wanted)) {
        return std::unexpected("Kimi does not advertise a supported approval mode; execution stopped");
    }
    return send_request(state, KimiStage::mode, "session/set_mode",
                             {{"sessionId", *state.session_id}, {"modeId", wanted}});
}

// With no model selected the model stage is skipped, and the effort is then judged against the
// options that came with the session.
std::expected<void, std::string> KimiAcpConnection::on_mode_set(KimiAcpState& state) {
    const std::string model = selected_model(routed_turn()->request);
    if (model.empty()) return set_reasoning_effort(state);
    return send_request(state, KimiStage::model, "session/set_config_option",
                             config_request(state, kModelId, model));
}

std::expected<void, std::string> KimiAcpConnection::on_model_set(KimiAcpState& state, const core::Json& result) {
    // Replaces the older options first, since the effort levels on offer may depend on the model
    // just set.
    state.config_options = member_or_null(result, "configOptions");
    const auto turn = routed_turn();
    if (kimi_requested_effort(turn->request)) {
        auto model_option = kimi_find_config_option(state.config_options, kModelCategory, kModelId);
        if (!model_option) return std::unexpected(model_option.error());
        // The effort is chosen for the selected model, so another or a missing current value stops
        // the run. Without a requested effort this is not checked.
        if (kimi_current_value(**model_option) != selected_model(turn->request)) {
            return std::unexpected(
                "Kimi did not confirm the selected model. Reasoning effort could not be set, and the run was stopped.");
        }
    }
    return set_reasoning_effort(state);
}

// Reached from on_mode_set when no model is selected, otherwise from on_model_set. Without an
// effort to set it goes straight to the prompt; otherwise the prompt waits until
// on_thought_level_set has confirmed the change.
std::expected<void, std::string> KimiAcpConnection::set_reasoning_effort(KimiAcpState& state) {
    const auto effort = kimi_requested_effort(routed_turn()->request);
    if (!effort) return send_prompt_request(state);

    auto model_option = kimi_find_config_option(state.config_options, kModelCategory, kModelId);
    if (!model_option) return std::unexpected(model_option.error());
    const auto model = kimi_current_value(**model_option);
    if (!model || model->empty()) {
        return std::unexpected(
            "Kimi did not confirm the current model. Reasoning effort could not be set, and the run was stopped.");
    }
    auto thought_option = kimi_find_config_option(state.config_options, kThoughtCategory, kThoughtId);
    if (!thought_option) return std::unexpected(thought_option.error());
    // kimi_effort_args has checked only the form of the text; this is the check against what the
    // agent offers now.
    if (!kimi_value_offered(**thought_option, *effort)) {
        return std::unexpected(core::fill(
            "The current Kimi model {} does not support reasoning effort {}. Detect models again or inherit runtime "
            "settings.",
            {*model, *effort}));
    }
    // The option may have been found by its category alone, so its own id is sent: {category:
    // "thought_level", id: "effort"} is set through "effort", not "thinking". That id may be
    // missing, hence the check.
    const core::Json& id = member_or_null(**thought_option, "id");
    if (!id.is_string() || id.get_ref<const std::string&>().empty() || id.get_ref<const std::string&>().size() > 128) {
        return std::unexpected("The Kimi reasoning effort option is missing a valid ID. The run was stopped.");
    }
    // Kept so that the answer can be compared with the option and the model as they were at
    // sending.
    state.thought_request = KimiThoughtRequest{id.get<std::string>(), *model};
    return send_request(state, KimiStage::thought_level, "session/set_config_option",
                             config_request(state, id.get<std::string>(), *effort));
}

// Reads the effect from the options in the answer instead of trusting that no error means success.
// The prompt is sent only after this check.
std::expected<void, std::string> KimiAcpConnection::on_thought_level_set(KimiAcpState& state,
                                                                         const core::Json& result) {
    state.config_options = member_or_null(result, "configOptions");
    if (!state.thought_request) return std::unexpected("The Kimi reasoning effort response has no matching request.");
    auto thought_option = kimi_find_config_option(state.config_options, kThoughtCategory, kThoughtId);
    if (!thought_option) return std::unexpected(thought_option.error());
    auto model_option = kimi_find_config_option(state.config_options, kModelCategory, kModelId);
    if (!model_option) return std::unexpected(model_option.error());
    const auto effort = kimi_requested_effort(routed_turn()->request);
    if (!effort) return std::unexpected("The Kimi reasoning effort request is no longer valid.");

    // All four must hold. If effort "high" was requested under model m1 and the answer shows
    // "high" but model m2, the run stops, because the effort was not confirmed for the model in
    // use.
    const bool confirmed = text_member_is(**thought_option, "id", state.thought_request->config_id) &&
                           kimi_current_value(**thought_option) == *effort &&
                           kimi_value_offered(**thought_option, *effort) &&
                           kimi_current_value(**model_option) == state.thought_request->model_value;
    if (!confirmed) {
        return std::unexpected(core::fill(
            "Kimi did not confirm that reasoning effort {} took effect. The run was stopped without sending the "
            "prompt.",
            {*effort}));
    }
    return send_prompt_request(state);
}

// The last request of the setup; the stage stays at prompt from here. Its answer arrives when the
// turn ends, and the updates and permission requests of the turn come in between.
std::expected<void, std::string> KimiAcpConnection::send_prompt_request(KimiAcpState& state) {
    const auto turn = routed_turn();
    const core::Json params{
        {"sessionId", *state.session_id},
        {"prompt", core::Json::array({{{"type", "text"}, {"text", turn->request.prompt}}})},
    };
    return send_request(state, KimiStage::prompt, "session/prompt", params);
}

// Settles the turn. Once the outcome is set, dispatch_message ignores everything but the answer to
// a close request, and respond_permission refuses further answers.
void KimiAcpConnection::on_prompt_finished(KimiAcpState& state, const core::Json& result) {
    // The agent no longer waits for these once it has answered the prompt.
    state.pending_permissions.clear();
    const core::Json& stop_reason = member_or_null(result, "stopReason");
    // Only "end_turn" is success. Any other text becomes a failure that names it, for example
    // "Kimi prompt ended without completion: cancelled".
    if (text_member_is(result, "stopReason", "end_turn")) {
        // Spelled out because a plain {} would empty the optional, which means that the turn has
        // not ended.
        state.outcome = KimiOutcome::value_type{};
    } else if (stop_reason.is_string()) {
        state.outcome = std::unexpected(
            core::fill("Kimi prompt ended without completion: {}", {stop_reason.get_ref<const std::string&>()}));
    } else {
        state.outcome = std::unexpected("Kimi prompt response is missing its stop reason");
    }
    // Sent for failures as well; a missing stop reason goes out as null.
    emit({{"type", "kimi.prompt_completed"}, {"stopReason", stop_reason}});
}

}  // namespace veltrane::runtime::kimi
