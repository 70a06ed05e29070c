// Permission requests of a Kimi agent: checked, shown to the page (or
// answered at once in an approved session), and answered by the user.
#include "core/ids.hpp"
#include "core/json_members.hpp"
#include "runtime/kimi/kimi_acp_connection.hpp"
#include "runtime/kimi/kimi_approval_record.hpp"
#include "runtime/native/runtime_lines.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime::kimi {
namespace {

constexpr std::size_t kMaxPermissionOptions = 32;
constexpr std::size_t kMaxOptionLabelBytes = 4096;

// Lengths are bytes, both ends included; a missing or non-text member fails whatever the limits.
bool text_of_length(const core::Json& option, std::string_view key, std::size_t min, std::size_t max) {
    const std::string* text = core::text_member(option, key);
    return text != nullptr && text->size() >= min && text->size() <= max;
}

// The first option carrying `option_id`, or null.
const core::Json* option_with_id(const core::Json& options, std::string_view option_id) {
    for (const auto& option : options) {
        if (core::text_member_is(option, "optionId", option_id)) return &option;
    }
    return nullptr;
}

// value() throws on anything but an object. Stored options are objects, because
// handle_permission_request has found a text name in each.
bool is_allow_always(const core::Json& option) { return option.value("kind", core::Json()) == "allow_always"; }

}  // namespace

// Runs under the state lock held by dispatch_message. Checks the whole request before anything is
// stored or answered, then either answers it at once or queues it and returns the line for the
// page. An error returned here goes back through handle_message as a failure of the connection,
// not as a reply to the agent.
KimiAcpConnection::Handled KimiAcpConnection::handle_permission_request(KimiAcpState& state,
                                                                        const core::Json& message) {
    const core::Json params = message.value("params", core::Json());
    const auto rpc_id = message.find("id");
    // Without an id there is nothing to answer to, and a request for another session is an error
    // here, whereas handle_update just ignores such updates.
    if (rpc_id == message.end() || !kimi_same_session(params, state.session_id)) {
        return std::unexpected("Invalid Kimi permission request");
    }
    if (state.pending_permissions.size() >= kMaxPendingPermissions) {
        return std::unexpected("Too many pending Kimi approval requests");
    }
    const core::Json options = params.is_object() ? params.value("options", core::Json()) : core::Json();
    if (!options.is_array()) return std::unexpected("Kimi permission options missing");
    if (options.size() > kMaxPermissionOptions) return std::unexpected("Kimi permission options exceed limit");
    // Only unanswered requests are compared, so an id may come back once its request is settled.
    // Ids are compared as JSON: 1 and "1" are different.
    for (const auto& pending : state.pending_permissions) {
        if (pending.rpc_id == *rpc_id) return std::unexpected("Duplicate Kimi permission request ID");
    }
    for (const auto& option : options) {
        if (!text_of_length(option, "name", 1, kMaxOptionLabelBytes)) {
            return std::unexpected("Kimi permission option has no readable label");
        }
    }
    for (const auto& option : options) {
        if (!text_of_length(option, "optionId", 0, std::string::npos)) return std::unexpected("Invalid Kimi permission options");
    }
    // An empty list passes both loops above, yet would leave the user nothing to choose.
    if (options.empty()) return std::unexpected("Invalid Kimi permission options");

    const std::string request_id = core::new_uuid_v4();
    const core::Json tool_call = params.value("toolCall", core::Json());  // params is an object by now
    // In an approved session the first allow option is taken without asking. If there is none, the
    // request falls through to the queue and the user decides.
    if (state.session_approved) {
        if (const auto allow = kimi_pick_allow_option(options)) {
            if (auto written = write(kimi_permission_answer(*rpc_id, allow)); !written) {
                return std::unexpected(written.error());
            }
            emit(permission_automatic_line(request_id, *allow, tool_call));
            return Deferred{};
        }
    }
    // Queued before the line is returned: handle_message emits it after the lock is released, so
    // an answer from the page finds the request already here.
    state.pending_permissions.push_back({request_id, *rpc_id, options});
    return Deferred{PermissionRequest{.request_id = request_id,
                                      .tool_call = tool_call,
                                      .options = options.get<std::vector<core::Json>>(),
                                      .source = std::nullopt}
                        .to_json()};
}

// Passes the user's choice to the agent; no option id means the "cancelled" outcome. The lock is
// held throughout, so two answers to one request cannot both go out: the second finds it gone.
std::expected<void, std::string> KimiAcpConnection::respond_permission(std::string request_id,
                                                                       std::optional<std::string> option_id) {
    auto guard = state_.lock();
    if (!guard) return std::unexpected("Kimi ACP lock unavailable");
    KimiAcpState& state = **guard;
    if (state.outcome || state.cancel_requested) return std::unexpected("This Kimi run is no longer active");
    KimiPendingPermission* pending = state.find_pending(request_id);
    if (pending == nullptr) return std::unexpected("This permission request has expired or was already answered");

    bool approves_session = false;
    if (option_id) {
        // The id must be one the agent offered for this very request, so an option of another
        // pending request is refused.
        const core::Json* chosen = option_with_id(pending->options, *option_id);
        if (chosen == nullptr) return std::unexpected("Permission option does not belong to this request");
        approves_session = is_allow_always(*chosen);
    }
    if (approves_session) {
        // Written before the agent hears of it: a resumed session must not be
        // approved by an answer that never reached the record.
        auto recorded = kimi_write_approval_record(data_dir_, routed_turn()->request, state.session_id);
        if (!recorded) return recorded;
    }
    // If the write fails, the request stays pending and the session flag stays unset.
    if (auto written = write(kimi_permission_answer(pending->rpc_id, option_id)); !written) {
        return written;
    }
    // `pending` points into the vector that this changes, so it must not be used from here on.
    state.remove_pending(request_id);
    if (approves_session) state.session_approved = true;

    emit(permission_answered_line(request_id, option_id, approves_session));
    // An approval for the session also settles the requests that were already waiting when it was
    // given.
    return approves_session ? answer_pending_automatically(state) : std::expected<void, std::string>{};
}

// The caller holds the lock. Stops at the first failed write, leaving that request and the later
// ones queued. With A (no allow option), B and C waiting, A is passed over, B and C are answered
// and erased, and A remains.
std::expected<void, std::string> KimiAcpConnection::answer_pending_automatically(KimiAcpState& state) {
    // In arrival order; a request without an allow option stays for the user.
    for (std::size_t i = 0; i < state.pending_permissions.size();) {
        const KimiPendingPermission& pending = state.pending_permissions[i];
        const auto allow = kimi_pick_allow_option(pending.options);
        if (!allow) {
            ++i;
            continue;
        }
        if (auto written = write(kimi_permission_answer(pending.rpc_id, allow)); !written) {
            return written;
        }
        // Built before the erase, since `pending` refers to the element about to go. The index is
        // not advanced afterwards because the next request moves into its place.
        const core::Json line = permission_automatic_line(pending.request_id, *allow);
        state.pending_permissions.erase(state.pending_permissions.begin() + static_cast<std::ptrdiff_t>(i));
        emit(line);
    }
    return {};
}

}  // namespace veltrane::runtime::kimi
