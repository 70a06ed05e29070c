/*
 * Rebuilds app-server data into the JSON that goes to a turn's output, mostly by copying named
 * members one at a time. Item reduction strips reasoning items and serves both the turn-start
 * params here and the item lines of the message handler. The stream function picks the members to
 * copy by method and answers none when one of them fails its type test, which makes the caller
 * drop the notification. The functions keep no state and compare no thread or turn ids, so the
 * caller has to match those first.
 */
#include "runtime/codex/codex_lines.hpp"

#include <array>

#include "core/json_members.hpp"
#include "runtime/native/runtime_lines.hpp"

namespace veltrane::runtime::codex {
namespace {

using core::Json;
using core::member_or_null;

// A missing or wrongly typed member becomes null, so its key is still present in the result.
Json text_or_null(const Json& value) { return value.is_string() ? value : Json(nullptr); }
// A negative or fractional number becomes null too.
Json unsigned_or_null(const Json& value) { return value.is_number_unsigned() ? value : Json(nullptr); }

// Only these counters of a token-usage breakdown reach the page.
constexpr std::array<std::string_view, 6> kTokenCounters = {
    "totalTokens", "inputTokens", "cachedInputTokens", "cacheWriteInputTokens", "outputTokens", "reasoningOutputTokens",
};

// Unusable counters are left out instead of being set to zero: with a totalTokens of 12 and an
// inputTokens of -1, only totalTokens is kept.
Json token_breakdown(const Json& breakdown) {
    Json kept = Json::object();
    for (const auto counter : kTokenCounters) {
        const Json& value = member_or_null(breakdown, counter);
        if (value.is_number_unsigned()) kept[std::string(counter)] = value;
    }
    return kept;
}

}  // namespace

Json codex_reduce_item(const Json& item) {
    if (member_or_null(item, "type") != "reasoning") return item;
    // Stays an empty array when the summary is missing or not an array, so a reduced reasoning
    // item always has one.
    Json summary = Json::array();
    if (const Json& received = member_or_null(item, "summary"); received.is_array()) {
        for (const auto& entry : received) {
            if (entry.is_string()) summary.push_back(entry);
        }
    }
    return Json{
        {"type", "reasoning"}, {"id", text_or_null(member_or_null(item, "id"))}, {"summary", std::move(summary)}};
}

std::optional<Json> codex_token_usage(const Json& usage) {
    if (!usage.is_object()) return std::nullopt;
    Json kept = Json::object();
    for (const auto name : {"total", "last"}) {
        const Json& breakdown = member_or_null(usage, name);
        if (breakdown.is_object()) kept[name] = token_breakdown(breakdown);
    }
    const Json& window = member_or_null(usage, "modelContextWindow");
    // A missing window is written as null, while one of another type leaves the key out.
    if (window.is_number_unsigned() || window.is_null()) kept["modelContextWindow"] = window;
    return kept;
}

// Missing turn members become null and missing items an empty array, so the shape is the same for
// every turn.
Json codex_turn_started_params(const Json& params) {
    const Json& turn = member_or_null(params, "turn");
    Json items = Json::array();
    if (const Json& received = member_or_null(turn, "items"); received.is_array()) {
        for (const auto& item : received) items.push_back(codex_reduce_item(item));
    }
    return Json{{"threadId", member_or_null(params, "threadId")},
                {"turn",
                 {{"id", text_or_null(member_or_null(turn, "id"))},
                  {"status", text_or_null(member_or_null(turn, "status"))},
                  {"items", std::move(items)},
                  {"startedAt", unsigned_or_null(member_or_null(turn, "startedAt"))},
                  {"completedAt", unsigned_or_null(member_or_null(turn, "completedAt"))},
                  {"durationMs", unsigned_or_null(member_or_null(turn, "durationMs"))}}}};
}

std::optional<Json> codex_stream_params(std::string_view method, const Json& params) {
    // Both ids are copied untested because the caller's stream_match has already compared them as
    // text with the running turn.
    Json out{{"threadId", member_or_null(params, "threadId")}, {"turnId", member_or_null(params, "turnId")}};
    // Copies the named members after checking each with its test.
    const auto keep = [&](std::initializer_list<std::pair<const char*, bool (Json::*)() const noexcept>> members) {
        // Stops at the first member that fails its test. `out` may then be partly filled, but each
        // caller of `keep` returns none in that case, so the partial object is never used.
        for (const auto& [name, test] : members) {
            const Json& value = member_or_null(params, name);
            if (!(value.*test)()) return false;
            out[name] = value;
        }
        return true;
    };
    if (method == "item/commandExecution/outputDelta" || method == "item/fileChange/outputDelta") {
        if (!keep({{"itemId", &Json::is_string}, {"delta", &Json::is_string}})) return std::nullopt;
    } else if (method == "item/reasoning/summaryTextDelta") {
        if (!keep({{"itemId", &Json::is_string}, {"summaryIndex", &Json::is_number_unsigned}, {"delta", &Json::is_string}})) {
            return std::nullopt;
        }
    } else if (method == "item/reasoning/summaryPartAdded") {
        if (!keep({{"itemId", &Json::is_string}, {"summaryIndex", &Json::is_number_unsigned}})) return std::nullopt;
    } else if (method == "item/mcpToolCall/progress") {
        if (!keep({{"itemId", &Json::is_string}, {"message", &Json::is_string}})) return std::nullopt;
    } else if (method == "thread/tokenUsage/updated") {
        // An empty usage object is still forwarded, with just a null modelContextWindow.
        auto usage = codex_token_usage(member_or_null(params, "tokenUsage"));
        if (!usage) return std::nullopt;
        out["tokenUsage"] = std::move(*usage);
    } else if (method == "model/rerouted") {
        if (!keep({{"fromModel", &Json::is_string}, {"toModel", &Json::is_string}})) return std::nullopt;
        const Json& reason = member_or_null(params, "reason");
        // Another reason is replaced by null, and the reroute itself is still forwarded.
        out["reason"] = reason == "highRiskCyberActivity" ? reason : Json(nullptr);
    } else {
        return std::nullopt;
    }
    return out;
}

Json codex_permission_request_line(std::string_view request_id, std::string_view method, const Json& params) {
    // The title is the command if that is text, otherwise the reason if that is text, otherwise
    // this fixed wording.
    Json title = "Codex tool permission";
    if (const Json& command = member_or_null(params, "command"); command.is_string()) {
        title = command;
    } else if (const Json& reason = member_or_null(params, "reason"); reason.is_string()) {
        title = reason;
    }
    // Unlike the stream params above, the request's params are attached whole.
    const PermissionToolCall tool_call{.title = std::move(title), .kind = std::string(method), .raw_input = params};
    return PermissionRequest{
        .request_id = std::string(request_id),
        .tool_call = tool_call.to_json(),
        .options = {PermissionOption{"accept", "Allow this time", std::string(kAllowOnce)}.to_json(),
                    PermissionOption{"decline", "Deny", std::string(kRejectOnce)}.to_json()},
    }
        .to_json();
}

}  // namespace veltrane::runtime::codex
