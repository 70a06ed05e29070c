/*
 * Builds the parameters of a Codex connection's thread and turn requests and checks the scope in
 * the reply. codex_thread_params derives a policy from the request; the thread request, the turn
 * request and the scope check each call it anew, so they agree only while the permission settings
 * they are given stay the same. For a turn, the sandbox reported by the app server can add
 * writable roots and settle network access.
 */
#include "runtime/codex/codex_request_params.hpp"

#include <algorithm>

#include "core/json_members.hpp"
#include "runtime/codex/codex_launch_arguments.hpp"
#include "runtime/codex/codex_permission_profile.hpp"
#include "runtime/config_override.hpp"
#include "runtime/launch_arguments.hpp"

namespace veltrane::runtime::codex {
namespace {

using core::Json;
using core::member_or_null;

const CodexPermissions* codex_profile(const StartRequest& request) {
    return permission_profile<CodexPermissions>(request.runtime);
}

// Writable roots always go out sorted by bytes, without repeats.
Json root_list(std::vector<std::string> roots) {
    // std::unique removes only neighbouring repeats, so the sort has to come first: "/b", "/a",
    // "/b" becomes "/a", "/b".
    std::ranges::sort(roots);
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return Json(roots);
}

void append_all(std::vector<std::string>& target, const std::vector<std::string>& source) {
    target.insert(target.end(), source.begin(), source.end());
}

CodexRequestPolicy full_access() {
    return {"danger-full-access", Json{{"type", "dangerFullAccess"}}, "never"};
}

// Without a profile, full access is asked for unless the user's own
// arguments pick a Codex profile or switch features.
std::optional<CodexRequestPolicy> policy_without_profile(const StartRequest& request) {
    const auto user = codex_validate_launch_args(request);
    // Arguments that do not validate give no policy, just as a chosen profile does.
    if (!user || !user->profile.empty()) return std::nullopt;
    const ArgumentList& other = user->other;
    // Writing the bound as i + 1 < size() keeps other[i + 1] in range and is false at once for an
    // empty list. As an example, "-c" followed by "features.x=true" yields the key "features", so
    // no policy is sent.
    for (std::size_t i = 0; i + 1 < other.size(); ++i) {
        if (other[i] == "--enable" || other[i] == "--disable") return std::nullopt;
        if (other[i] == "-c" && config_override_key(other[i + 1], KeyTrim::each_part) == "features") return std::nullopt;
    }
    return full_access();
}

std::vector<std::string> text_entries(const Json& list) {
    std::vector<std::string> texts;
    if (!list.is_array()) return texts;
    for (const auto& entry : list) {
        if (entry.is_string()) texts.push_back(entry.get<std::string>());
    }
    return texts;
}

Json null_or(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

std::optional<CodexRequestPolicy> codex_thread_params(const StartRequest& request) {
    // Tested before the profile is looked up, so a streaming request stays read-only, without
    // network or approvals, whatever the profile says.
    if (request.codex_streaming) {
        return CodexRequestPolicy{"read-only", Json{{"type", "readOnly"}, {"networkAccess", false}}, "never"};
    }
    const CodexPermissions* profile = codex_profile(request);
    if (profile == nullptr) return policy_without_profile(request);
    if (profile->sandbox == "read-only") {
        return CodexRequestPolicy{"read-only", Json{{"type", "readOnly"}, {"networkAccess", false}}, "on-request"};
    }
    if (profile->sandbox == "workspace-write") {
        std::vector<std::string> roots{request.directory};
        append_all(roots, request.additional_directories);
        append_all(roots, profile->additional_directories);
        // Only "allow" turns the network on here. "inherit" also comes out as false, but
        // codex_turn_start_params replaces that with the value the app server reported, if it
        // reported one.
        Json policy{{"type", "workspaceWrite"},
                    {"writableRoots", root_list(std::move(roots))},
                    {"networkAccess", profile->network == "allow"}};
        return CodexRequestPolicy{"workspace-write", std::move(policy), "on-request"};
    }
    if (profile->sandbox == "danger-full-access") return full_access();
    // Reached for "inherit" and for any sandbox text not matched above.
    return std::nullopt;
}

std::optional<std::string> codex_request_model(const StartRequest& request) {
    std::string model = selected_model(request);
    if (model.empty()) return std::nullopt;
    return model;
}

CodexThreadRequest codex_thread_request(const StartRequest& request) {
    const auto policy = codex_thread_params(request);
    // A setting without a value goes out as an explicit null, not as a missing member.
    Json params{{"cwd", request.directory},
                {"model", null_or(codex_request_model(request))},
                {"approvalPolicy", policy ? Json(policy->approval) : Json(nullptr)},
                {"sandbox", policy ? Json(policy->sandbox) : Json(nullptr)}};
    // Streaming sends no config, so neither the profile's network setting nor extra directories go
    // along with its read-only sandbox.
    if (!request.codex_streaming) {
        Json config = Json::object();
        const CodexPermissions* profile = codex_profile(request);
        if (profile != nullptr && profile->network != "inherit") {
            // The dotted name is one flat key, not a nested object. "inherit" leaves the key out,
            // while any other text except "allow" sends false.
            config["sandbox_workspace_write.network_access"] = profile->network == "allow";
        }
        // Unlike the roots in codex_thread_params, these leave out the working directory, which
        // travels as "cwd". They are sent whichever sandbox the profile names.
        std::vector<std::string> roots = request.additional_directories;
        if (profile != nullptr) append_all(roots, profile->additional_directories);
        if (!roots.empty()) config["sandbox_workspace_write.writable_roots"] = root_list(std::move(roots));
        if (!config.empty()) params["config"] = std::move(config);
    }
    if (!request.session_id) return {"thread/start", std::move(params)};
    params["threadId"] = *request.session_id;
    params["excludeTurns"] = true;
    return {"thread/resume", std::move(params)};
}

Json codex_turn_start_params(const StartRequest& request, std::string_view thread_id,
                             const std::optional<Json>& server_sandbox) {
    const auto policy = codex_thread_params(request);
    // The request's own policy comes first, then the reported sandbox, then null.
    Json effective = policy ? policy->sandbox_policy : server_sandbox ? *server_sandbox : Json(nullptr);
    // Merges the reported sandbox into a workspace-write one. With working directory "/w",
    // additional directory "/a" and reported root "/s", the policy starts with "/a" and "/w" and
    // the turn goes out with "/a", "/s" and "/w". Without a policy, `effective` is already a copy
    // of the reported sandbox, and the merge adds the request's directories to it.
    if (server_sandbox && core::text_member_is(effective, "type", "workspaceWrite")) {
        const CodexPermissions* profile = codex_profile(request);
        const Json& server_network = member_or_null(*server_sandbox, "networkAccess");
        // A profile that states a network choice keeps it; the reported value counts only when it
        // is a boolean.
        if ((profile == nullptr || profile->network == "inherit") && server_network.is_boolean()) {
            effective["networkAccess"] = server_network;
        }
        std::vector<std::string> roots = text_entries(member_or_null(effective, "writableRoots"));
        append_all(roots, text_entries(member_or_null(*server_sandbox, "writableRoots")));
        append_all(roots, request.additional_directories);
        effective["writableRoots"] = root_list(std::move(roots));
    }
    const bool effort_selected = request.reasoning_effort && *request.reasoning_effort != "inherit";
    return Json{
        {"threadId", thread_id},
        {"input", Json::array({Json{{"type", "text"}, {"text", request.prompt}, {"text_elements", Json::array()}}})},
        {"cwd", request.directory},
        {"model", null_or(codex_request_model(request))},
        {"approvalPolicy", policy ? Json(policy->approval) : Json(nullptr)},
        {"sandboxPolicy", std::move(effective)},
        {"effort", effort_selected ? Json(*request.reasoning_effort) : Json(nullptr)},
    };
}

bool codex_scope_confirmed(const StartRequest& request, const Json& result) {
    const auto policy = codex_thread_params(request);
    // Nothing was asked for, so there is nothing to confirm.
    if (!policy) return true;
    const Json& approval = member_or_null(result, "approvalPolicy");
    if (!approval.is_string() || approval.get<std::string>() != policy->approval) return false;
    const Json& sandbox = member_or_null(result, "sandbox");
    const Json& wanted_type = member_or_null(policy->sandbox_policy, "type");
    if (member_or_null(sandbox, "type") != wanted_type) return false;
    // A read-only reply must say networkAccess false outright; a missing member does not compare
    // equal to false and fails the check.
    if (wanted_type == "readOnly" && member_or_null(sandbox, "networkAccess") != Json(false)) return false;
    return true;
}

}  // namespace veltrane::runtime::codex
