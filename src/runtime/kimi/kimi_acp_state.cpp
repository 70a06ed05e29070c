/*
 * Holds the lock-free helpers behind the Kimi connection: they look up pending permissions, build
 * JSON-RPC messages and choose an approval option. Nothing here writes to the agent, and callers
 * guard the state themselves.
 */
#include "runtime/kimi/kimi_acp_state.hpp"

#include <algorithm>

#include "core/json_members.hpp"

namespace veltrane::runtime::kimi {

// The pointer leads into the pending list itself, so it must not be used after entries are
// removed.
KimiPendingPermission* KimiAcpState::find_pending(std::string_view request_id) {
    auto found = std::ranges::find(pending_permissions, request_id, &KimiPendingPermission::request_id);
    return found == pending_permissions.end() ? nullptr : &*found;
}

void KimiAcpState::remove_pending(std::string_view request_id) {
    std::erase_if(pending_permissions, [&](const auto& pending) { return pending.request_id == request_id; });
}

core::Json kimi_stage_request(KimiAcpState& state, KimiStage stage, std::string_view method, core::Json params,
                              KimiClock::time_point now) {
    state.stage = stage;
    state.stage_sent_at = now;
    // The stage's number is a lower bound for the id, and ids keep rising. For a stage numbered 5,
    // a counter at 3 gives id 5 and moves to 6; a counter at 9 gives id 9.
    const std::uint64_t id = std::max(state.next_request_id, static_cast<std::uint64_t>(stage));
    state.next_request_id = id + 1;
    state.stage_request_id = id;
    return core::Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

core::Json kimi_permission_answer(const core::Json& rpc_id, const std::optional<std::string>& option_id) {
    core::Json outcome = option_id ? core::Json{{"outcome", "selected"}, {"optionId", *option_id}}
                                   : core::Json{{"outcome", "cancelled"}};
    return core::Json{{"jsonrpc", "2.0"}, {"id", rpc_id}, {"result", {{"outcome", std::move(outcome)}}}};
}

// A message without a session id matches only while no session is known.
bool kimi_same_session(const core::Json& params, const std::optional<std::string>& session_id) {
    const core::Json* session = core::find_member(params, "sessionId");
    if (session == nullptr) return !session_id;
    return session->is_string() && session_id && *session == *session_id;
}

std::optional<std::string> kimi_pick_allow_option(const core::Json& options) {
    if (!options.is_array()) return std::nullopt;
    const auto first_of_kind = [&](std::string_view kind) -> const core::Json* {
        for (const auto& option : options) {
            if (core::text_member_is(option, "kind", kind)) return &option;
        }
        return nullptr;
    };
    // Kind outranks list order: with allow_once listed before allow_always, the latter wins. If
    // the first option of a kind has no text id, the search moves to the next kind.
    for (std::string_view kind : {"allow_always", "allow_once"}) {
        const core::Json* option = first_of_kind(kind);
        if (option == nullptr) continue;
        if (const std::string* id = core::text_member(*option, "optionId")) return *id;
    }
    return std::nullopt;
}

}  // namespace veltrane::runtime::kimi
