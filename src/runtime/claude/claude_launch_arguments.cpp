/*
 * Builds the argument list for a Claude Code child process, or a refusal text when the request's
 * settings clash. The user's own arguments are checked first, then expanded, and the permission
 * and effort arguments are worked out against that expanded list before anything is put together.
 * The final list starts with the fixed streaming flags, then takes model, session, user,
 * permission, effort and directory arguments, and ends with the plan mode limits. A refusal at any
 * stage returns at once, so no partial list gets out.
 */
#include "runtime/claude/claude_launch_arguments.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "runtime/claude/claude_adapter.hpp"
#include "runtime/claude/claude_permission_profile.hpp"
#include "runtime/permission_args.hpp"
#include "runtime/reasoning_effort_args.hpp"

namespace veltrane::runtime::claude {
namespace {

// Print mode, stream formats, the session, the output's content and where
// permission prompts go all belong to the connection.
constexpr std::string_view kManagedFlags[] = {
    "-p", "--print", "--input-format", "--output-format", "-r", "--resume", "-c", "--continue", "--session-id",
    "--fork-session", "--no-session-persistence", "--replay-user-messages", "--permission-prompt-tool",
    "--permission-prompts", "--"};

}  // namespace

bool claude_is_plan_mode(const StartRequest& request) {
    // The pointer is null when the runtime carries no Claude profile, which counts as not being in
    // plan mode.
    const ClaudePermissions* profile = permission_profile<ClaudePermissions>(request.runtime);
    return profile != nullptr && profile->mode == "plan";
}

ArgumentsOrRefusal claude_launch_arguments(const StartRequest& request) {
    for (const auto& argument : request.runtime.args) {
        const std::string_view flag = flag_name(argument);
        // The check runs on the arguments as configured, before expansion, and the first managed
        // flag decides the refusal. A bare "--" is on the list because this function appends its
        // own flags after the user's, and by convention everything behind "--" is read as
        // positional.
        if (is_one_of(flag, kManagedFlags)) {
            return std::unexpected(core::fill(
                "Native Claude sessions are managed by the app. The extra argument {} is not supported.", {flag}));
        }
    }
    const std::string model = selected_model(request);
    ArgumentList expanded = expanded_configured_arguments(request);

    // Both this call and the effort call below read the expanded list, so it may only be moved
    // into the result after them.
    auto permission = permission_args(request.runtime, expanded);
    if (!permission) return std::unexpected(permission.error());
    // The profile's "manual" is what Claude Code calls its "default" mode.
    std::ranges::replace(*permission, std::string("manual"), std::string("default"));

    auto effort = reasoning_effort_args(claude::kAdapterName, request.reasoning_effort, expanded);
    if (!effort) return std::unexpected(effort.error());

    // Claude Code wants --verbose when print mode is combined with stream-json output. The value
    // "stdio" makes permission prompts arrive as control requests on the same stream.
    ArgumentList list{"--print", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                      "--include-partial-messages", "--permission-prompt-tool", "stdio"};
    if (!model.empty()) list.insert(list.end(), {"--model", model});
    // Flag and id are joined into one argument, so session "abc" gives "--resume=abc" and the id
    // cannot be taken for a separate option.
    if (request.session_id) list.push_back("--resume=" + *request.session_id);
    append_arguments(list, std::move(expanded));
    append_arguments(list, std::move(*permission));
    append_arguments(list, std::move(*effort));
    for (const auto& directory : request.additional_directories) list.insert(list.end(), {"--add-dir", directory});
    // Plan mode names just three tools, all of which read. The strict flag makes Claude Code use
    // only the MCP servers given here, and the given set is empty.
    if (claude_is_plan_mode(request)) {
        list.insert(list.end(), {"--restricted", "--tools", "Read,Grep,Glob", "--strict-mcp-config", "--mcp-config",
                                 R"({"mcpServers":{}})"});
    }
    return list;
}

}  // namespace veltrane::runtime::claude
