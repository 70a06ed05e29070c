/*
 * Describes Codex to the generic runtime code: how its permission profile and reasoning effort
 * become command line arguments, which user arguments clash with them, and how a connection is
 * made. Both conflict checks share one scan over the user's arguments and differ in their key
 * list, their flag test and their wording. The functions are handed out through a single static
 * record, and results are either arguments or a refusal text.
 */
#include "runtime/codex/codex_adapter.hpp"

#include "core/text.hpp"
#include "runtime/codex/codex_launch_arguments.hpp"
#include "runtime/codex/codex_app_server_connection.hpp"
#include "runtime/codex/codex_permission_profile.hpp"
#include "runtime/config_override.hpp"
#include "runtime/permission_args.hpp"
#include "runtime/reasoning_effort_args.hpp"

namespace veltrane::runtime::codex {
namespace {

// These are compared with the key of a configuration override, while the flags below are compared
// with the argument itself.
constexpr std::string_view kPermissionKeys[] = {
    "cwd", "sandbox", "profile", "profiles", "features", "projects", "permissions", "sandbox_mode",
    "approval_policy", "forced_auto_mode", "sandbox_read_only", "approvals_reviewer", "permission_profile",
    "sandbox_permissions", "default_permissions", "use_legacy_landlock", "sandbox_workspace_write",
    "experimental_use_profile"};

constexpr std::string_view kPermissionFlags[] = {
    "-s", "-a", "-p", "-C", "--cd", "--yolo", "--enable", "--sandbox", "--add-dir", "--profile", "--disable",
    "--full-auto", "--not-so-yolo", "--ignore-rules", "--approve-for-me", "--ask-for-approval",
    "--ignore-user-config"};

// "inherit" is a value of the profile only. It means that no argument is added, and it is not
// passed to Codex.
constexpr std::string_view kSandboxes[] = {"inherit", "read-only", "workspace-write", "danger-full-access"};
constexpr std::string_view kNetworks[] = {"inherit", "deny", "allow"};

constexpr std::string_view kEfforts[] = {"none", "minimal", "low", "medium", "high", "xhigh", "max", "ultra"};
// Picking a model or a profile counts as a conflict too, not just setting the effort key itself.
constexpr std::string_view kEffortKeys[] = {"model", "profile", "profiles", "model_reasoning_effort",
                                            "experimental_use_profile"};
constexpr std::string_view kEffortFlags[] = {"-p", "-m", "--model", "--profile"};

bool is_permission_argument(std::string_view argument) {
    const std::string_view flag = flag_name(argument);
    // A bare "--" is a conflict because arguments placed behind it would no longer be read as
    // options.
    if (is_one_of(flag, kPermissionFlags) || argument == "--") return true;
    // Matches by prefix, so any option of this family is caught without being listed. The prefix
    // is exactly 14 characters long.
    if (flag.size() >= 14 && flag.starts_with("--dangerously-")) return true;
    // Catches short options with the value attached, such as "-sread-only". Long options do not
    // match, since their second character is a dash.
    return argument.size() > 2 && (argument.starts_with("-s") || argument.starts_with("-a") ||
                                   argument.starts_with("-p") || argument.starts_with("-C"));
}

bool sets_effort(std::string_view argument) {
    // As with permissions, an attached value such as "-mname" is caught by its first two
    // characters.
    return is_one_of(flag_name(argument), kEffortFlags) || argument == "--" ||
           (argument.size() > 2 && (argument.starts_with("-p") || argument.starts_with("-m")));
}

// The first argument that sets one of `keys` through a configuration
// override, or that `sets` itself; worded by `conflict`.
template <std::size_t N>
[[nodiscard]] CheckResult first_conflict(const ArgumentList& user_arguments, const std::string_view (&keys)[N],
                           bool (*sets)(std::string_view), std::string (*conflict)(std::string_view)) {
    for (std::size_t i = 0; i < user_arguments.size(); ++i) {
        const std::string_view argument = user_arguments[i];
        // The override test comes first, so when an argument meets both tests the message names
        // the override's flag. The index moves on by one each time, so a value standing after its
        // flag is also looked at as an argument of its own.
        if (const auto override = config_override_at(user_arguments, i);
            override && is_one_of(std::string_view(config_override_key(override->value, KeyTrim::outer)), keys)) {
            return std::unexpected(conflict(override->flag));
        }
        if (sets(argument)) return std::unexpected(conflict(flag_name(argument)));
    }
    return {};
}

[[nodiscard]] CheckResult codex_permission_conflicts(const ArgumentList& user_arguments) {
    return first_conflict(user_arguments, kPermissionKeys, is_permission_argument, permission_conflict);
}

[[nodiscard]] CheckResult codex_effort_conflicts(const ArgumentList& user_arguments) {
    return first_conflict(user_arguments, kEffortKeys, sets_effort, effort_conflict);
}

[[nodiscard]] ArgumentsOrRefusal codex_permission_args(const RuntimeConfig& runtime, const ArgumentList& user_arguments) {
    const CodexPermissions* profile = permission_profile<CodexPermissions>(runtime);
    // Without a Codex profile the sandbox is switched off and Codex never asks for approval. The
    // user's arguments are still checked, because these two settings are passed explicitly.
    if (!profile) {
        if (auto conflicts = codex_permission_conflicts(user_arguments); !conflicts) {
            return std::unexpected(conflicts.error());
        }
        return ArgumentList{"--sandbox", "danger-full-access", "-c", "approval_policy=\"never\""};
    }
    if (!is_one_of(std::string_view(profile->sandbox), kSandboxes)) {
        return std::unexpected("Unknown Codex sandbox permission mode.");
    }
    if (!is_one_of(std::string_view(profile->network), kNetworks)) {
        return std::unexpected("Unknown Codex sandbox command network permission.");
    }
    const bool workspace_write = profile->sandbox == "workspace-write";
    // Refuses settings that would have no effect. For example, "read-only" with network "deny" is
    // an error, while "read-only" with network "inherit" and no directories passes.
    if (!workspace_write && (profile->network != "inherit" || !profile->additional_directories.empty())) {
        return std::unexpected(
            "Codex network and additional writable directory settings only apply in workspace-write mode.");
    }
    if (workspace_write) {
        if (auto directories = check_permission_directories(profile->additional_directories); !directories) {
            return std::unexpected(directories.error());
        }
    }
    // Inheriting returns before the conflict check, so the user's own sandbox and approval flags
    // remain allowed in this case.
    if (profile->sandbox == "inherit") return ArgumentList{};
    if (auto conflicts = codex_permission_conflicts(user_arguments); !conflicts) {
        return std::unexpected(conflicts.error());
    }
    // From here on, network and directory arguments can only arise for "workspace-write", because
    // of the check above. With network "allow" and directory "/data" the list is --sandbox
    // workspace-write -c sandbox_workspace_write.network_access=true --add-dir /data.
    ArgumentList list{"--sandbox", profile->sandbox};
    if (profile->network != "inherit") {
        list.insert(list.end(), {"-c", profile->network == "allow" ? "sandbox_workspace_write.network_access=true"
                                                                   : "sandbox_workspace_write.network_access=false"});
    }
    for (const auto& directory : profile->additional_directories) list.insert(list.end(), {"--add-dir", directory});
    return list;
}

[[nodiscard]] ArgumentsOrRefusal codex_effort_args(std::string_view effort, const ArgumentList& user_arguments) {
    // The effort is placed between quotes in the override below, so only the listed words get that
    // far. "high" becomes model_reasoning_effort="high", quoted because Codex reads override
    // values as TOML.
    if (!is_one_of(effort, kEfforts)) return std::unexpected("Codex does not support this reasoning effort setting.");
    if (auto conflicts = codex_effort_conflicts(user_arguments); !conflicts) return std::unexpected(conflicts.error());
    return ArgumentList{"-c", core::fill("model_reasoning_effort=\"{}\"", {effort})};
}

// Codex and TraeX: one app-server child per conversation.
std::shared_ptr<AgentConnection> make_connection(NativeAdapterStart& start) {
    // Pipe and first turn are moved out of the start record, so the connection owns them and the
    // caller must not use them again.
    return std::make_shared<CodexAppServerConnection>(std::move(start.stdin_pipe), std::move(start.first_turn));
}

}  // namespace

const AgentAdapter& adapter() {
    // Built on the first call, which C++ makes thread-safe for a local static. Callers may keep
    // the reference, as the record lives until the program ends.
    static const AgentAdapter kRecord{
        .name = kAdapterName,
        .launch_arguments = codex_launch_arguments,
        .permission_args = codex_permission_args,
        .permission_conflicts = codex_permission_conflicts,
        .effort_args = codex_effort_args,
        .effort_conflicts = codex_effort_conflicts,
        .native = NativeAdapter{runtime::launch_arguments, make_connection, kReaderRules},
        .permission_profile = &kPermissionProfile,
    };
    return kRecord;
}

}  // namespace veltrane::runtime::codex
