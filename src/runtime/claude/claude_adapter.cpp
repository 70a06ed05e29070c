/*
 * Turns a runtime's permission profile and a chosen reasoning effort into Claude Code arguments,
 * and refuses user arguments that would set the same things. The run manager reaches these
 * functions through the record that adapter() hands out; permission_flag_conflicts is exported as
 * well. The conflict checks walk the user's arguments in order and stop at the first offender, so
 * a refusal names a single flag. No state is kept between calls.
 */
#include "runtime/claude/claude_adapter.hpp"

#include "runtime/claude/claude_connection.hpp"
#include "runtime/claude/claude_launch_arguments.hpp"
#include "runtime/claude/claude_permission_profile.hpp"
#include "runtime/permission_args.hpp"
#include "runtime/reasoning_effort_args.hpp"

namespace veltrane::runtime::claude {
namespace {

// The flags that set permissions, sandbox, directories or tool rules on
// Claude Code; the adapters without a list of their own refuse them too.
constexpr std::string_view kPermissionFlags[] = {
    "--bare", "--tools", "--add-dir", "--settings", "--safe-mode", "--restricted", "--allowedTools",
    "--allowed-tools", "--permission-mode", "--disallowedTools", "--setting-sources", "--disallowed-tools",
    "--permission-prompts", "--permission-prompt-tool", "--dangerously-skip-permissions",
    "--allow-dangerously-skip-permissions"};


// "inherit" is a valid profile value but not a command-line mode: it leaves `--permission-mode`
// out.
constexpr std::string_view kModes[] = {"inherit", "manual", "plan", "acceptEdits", "dontAsk", "bypassPermissions"};
constexpr std::string_view kEfforts[] = {"low", "medium", "high", "xhigh", "max"};
// `--settings` and `--setting-sources` stand in kPermissionFlags too, so both checks refuse them.
constexpr std::string_view kEffortFlags[] = {"--model", "-m", "--effort", "--settings", "--setting-sources",
                                             "--fallback-model"};

// Catches the attached short form as well: "-mopus" is longer than two characters and starts with
// "-m". "--model" does not match that prefix and is found through the list. A bare "--" counts
// because, by convention, what follows it is no longer read as options.
bool sets_effort(std::string_view argument) {
    return is_one_of(flag_name(argument), kEffortFlags) || argument == "--" ||
           (argument.size() > 2 && argument.starts_with("-m"));
}

[[nodiscard]] CheckResult claude_effort_conflicts(const ArgumentList& user_arguments) {
    for (const std::string_view argument : user_arguments) {
        if (sets_effort(argument)) return std::unexpected(effort_conflict(flag_name(argument)));
    }
    return {};
}

// With no Claude profile the turn runs under bypassPermissions, provided the user set no
// permission flag. With a profile, its own values are checked before the user's arguments, so a
// bad profile is reported first.
[[nodiscard]] ArgumentsOrRefusal claude_permission_args(const RuntimeConfig& runtime, const ArgumentList& user_arguments) {
    const ClaudePermissions* profile = permission_profile<ClaudePermissions>(runtime);
    if (!profile) {
        if (auto conflicts = permission_flag_conflicts(user_arguments); !conflicts) {
            return std::unexpected(conflicts.error());
        }
        return ArgumentList{"--permission-mode", "bypassPermissions"};
    }
    if (!is_one_of(std::string_view(profile->mode), kModes)) {
        return std::unexpected("Unknown Claude Code permission mode.");
    }
    // All four checks run while the list is built; the loop then reports the first failure in this
    // order.
    for (const CheckResult& check : {check_permission_directories(profile->additional_directories),
                                     check_permission_list(profile->allowed_tools),
                                     check_permission_list(profile->disallowed_tools),
                                     check_tool_rules(profile->allowed_tools, profile->disallowed_tools)}) {
        if (!check) return std::unexpected(check.error());
    }
    // A profile that asks for nothing returns before the conflict check, so here the user's own
    // permission flags are let through. A single directory or tool rule is enough to have them
    // refused.
    if (profile->mode == "inherit" && profile->additional_directories.empty() && profile->allowed_tools.empty() &&
        profile->disallowed_tools.empty()) {
        return ArgumentList{};
    }
    if (auto conflicts = permission_flag_conflicts(user_arguments); !conflicts) {
        return std::unexpected(conflicts.error());
    }
    ArgumentList list;
    if (profile->mode != "inherit") list = {"--permission-mode", profile->mode};
    // `--add-dir` is repeated per directory, while a tool flag appears once with its tools after
    // it. Mode "plan", directory "/a" and allowed tools "Read" and "Edit" give: --permission-mode
    // plan --add-dir /a --allowedTools Read Edit.
    for (const auto& directory : profile->additional_directories) list.insert(list.end(), {"--add-dir", directory});
    if (!profile->allowed_tools.empty()) {
        list.push_back("--allowedTools");
        list.insert(list.end(), profile->allowed_tools.begin(), profile->allowed_tools.end());
    }
    if (!profile->disallowed_tools.empty()) {
        list.push_back("--disallowedTools");
        list.insert(list.end(), profile->disallowed_tools.begin(), profile->disallowed_tools.end());
    }
    return list;
}

// "inherit" is not among kEfforts and would be refused, so the caller must leave it out
// beforehand.
[[nodiscard]] ArgumentsOrRefusal claude_effort_args(std::string_view effort, const ArgumentList& user_arguments) {
    if (!is_one_of(effort, kEfforts)) return std::unexpected("Claude Code does not support this reasoning effort setting.");
    if (auto conflicts = claude_effort_conflicts(user_arguments); !conflicts) return std::unexpected(conflicts.error());
    return ArgumentList{"--effort", std::string(effort)};
}

// Moves the pipe and the first turn out of `start`, so the connection becomes their owner and the
// caller must not use them afterwards.
std::shared_ptr<AgentConnection> make_connection(NativeAdapterStart& start) {
    return std::make_shared<ClaudeConnection>(std::move(start.stdin_pipe), std::move(start.first_turn));
}

}  // namespace

CheckResult permission_flag_conflicts(const ArgumentList& user_arguments) {
    for (const std::string_view argument : user_arguments) {
        if (is_one_of(flag_name(argument), kPermissionFlags) || argument == "--") {
            return std::unexpected(permission_conflict(flag_name(argument)));
        }
    }
    return {};
}

// Built on the first call and kept until the process ends, so the adapter table can hold its
// address. `environment` and `continues_sessions` keep their defaults: nothing extra to set, and
// sessions may be continued.
const AgentAdapter& adapter() {
    static const AgentAdapter kRecord{
        .name = kAdapterName,
        .launch_arguments = claude_launch_arguments,
        .permission_args = claude_permission_args,
        .permission_conflicts = permission_flag_conflicts,
        .effort_args = claude_effort_args,
        .effort_conflicts = claude_effort_conflicts,
        .native = NativeAdapter{runtime::launch_arguments, make_connection, kReaderRules},
        .permission_profile = &kPermissionProfile,
    };
    return kRecord;
}

}  // namespace veltrane::runtime::claude
