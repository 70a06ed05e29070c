// The protocol state of one Kimi ACP connection, kept behind the
// connection's one state lock, and the pieces of its messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace veltrane::runtime::kimi {

using KimiClock = std::chrono::steady_clock;

// The setup request last sent; stays `prompt` once the first prompt is out.
enum class KimiStage : std::uint64_t {
    initialize = 1,
    session = 2,  // session/new, or session/load when the run resumes a session
    mode = 3,
    model = 4,
    thought_level = 5,
    prompt = 6,
};

// The thought-level request in flight, to check what the agent confirms.
struct KimiThoughtRequest {
    std::string config_id;
    std::string model_value;  // the model option's currentValue when the request was sent
};

// A permission request shown to the user and not answered yet.
struct KimiPendingPermission {
    std::string request_id;  // ours, as the page knows it
    core::Json rpc_id;       // the agent's JSON-RPC id, any JSON value
    core::Json options;      // the request's options as received
};

// What ended the current turn: nothing yet, success, or a failure text.
using KimiOutcome = std::optional<std::expected<void, std::string>>;

struct KimiAcpState {
    KimiStage stage = KimiStage::initialize;
    std::uint64_t stage_request_id = 0;
    std::uint64_t next_request_id = 1;
    KimiClock::time_point stage_sent_at;
    std::optional<std::string> session_id;
    bool loading_session = false;  // the session was opened with session/load
    core::Json config_options;     // the agent's last configOptions, null at first
    std::optional<KimiThoughtRequest> thought_request;
    std::vector<KimiPendingPermission> pending_permissions;  // in arrival order, at most 16
    bool session_approved = false;
    bool cancel_requested = false;
    bool close_supported = false;
    std::optional<std::uint64_t> close_request_id;
    bool close_settled = false;
    KimiOutcome outcome;

    KimiPendingPermission* find_pending(std::string_view request_id);
    void remove_pending(std::string_view request_id);
};

inline constexpr std::size_t kMaxPendingPermissions = 16;

// A setup request or a prompt: records the stage and its send time, takes
// the larger of the next id and the stage number as the request's id, and
// answers the message {jsonrpc, id, method, params} to write.
core::Json kimi_stage_request(KimiAcpState& state, KimiStage stage, std::string_view method, core::Json params,
                              KimiClock::time_point now);

// The answer {jsonrpc, id, result: {outcome: {outcome: "selected", optionId}}},
// or the "cancelled" outcome without an option.
core::Json kimi_permission_answer(const core::Json& rpc_id, const std::optional<std::string>& option_id);

// Whether a message's params name the connection's session; a message
// without a sessionId matches only while there is no session.
bool kimi_same_session(const core::Json& params, const std::optional<std::string>& session_id);

// The optionId of the first "allow_always" option when it is text, else of
// the first "allow_once" option when that is text; otherwise none.
std::optional<std::string> kimi_pick_allow_option(const core::Json& options);

}  // namespace veltrane::runtime::kimi
