#include "runtime/permission_args.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "core/text.hpp"
#include "runtime/config_override.hpp"

namespace veltrane::runtime {
namespace {

constexpr std::string_view kClaudePermissionFlags[] = {
    "--bare", "--tools", "--add-dir", "--settings", "--safe-mode", "--restricted", "--allowedTools",
    "--allowed-tools", "--permission-mode", "--disallowedTools", "--setting-sources", "--disallowed-tools",
    "--permission-prompts", "--permission-prompt-tool", "--dangerously-skip-permissions",
    "--allow-dangerously-skip-permissions"};

constexpr std::string_view kCodexPermissionKeys[] = {
    "cwd", "sandbox", "profile", "profiles", "features", "projects", "permissions", "sandbox_mode",
    "approval_policy", "forced_auto_mode", "sandbox_read_only", "approvals_reviewer", "permission_profile",
    "sandbox_permissions", "default_permissions", "use_legacy_landlock", "sandbox_workspace_write",
    "experimental_use_profile"};

constexpr std::string_view kCodexPermissionFlags[] = {
    "-s", "-a", "-p", "-C", "--cd", "--yolo", "--enable", "--sandbox", "--add-dir", "--profile", "--disable",
    "--full-auto", "--not-so-yolo", "--ignore-rules", "--approve-for-me", "--ask-for-approval",
    "--ignore-user-config"};

constexpr std::string_view kCodexSandboxes[] = {"inherit", "read-only", "workspace-write",
                                                          "danger-full-access"};
constexpr std::string_view kCodexNetworks[] = {"inherit", "deny", "allow"};
constexpr std::string_view kClaudeModes[] = {"inherit", "manual", "plan", "acceptEdits", "dontAsk",
                                                       "bypassPermissions"};

std::string conflict(std::string_view flag) {
    return core::fill(
        "The extra launch argument {} conflicts with access permissions. Configure it in permission settings or "
        "restore inherited runtime permissions.",
        {flag});
}

bool is_codex_permission_argument(std::string_view argument) {
    const std::string_view flag = flag_name(argument);
    if (is_one_of(flag, kCodexPermissionFlags) || argument == "--") return true;
    if (flag.size() >= 14 && flag.starts_with("--dangerously-")) return true;
    return argument.size() > 2 && (argument.starts_with("-s") || argument.starts_with("-a") ||
                                   argument.starts_with("-p") || argument.starts_with("-C"));
}

ArgumentsOrRefusal codex_permission_args(const RuntimeConfig& runtime, const ArgumentList& user_arguments) {
    const auto& profile = runtime.permissions ? runtime.permissions->codex : std::nullopt;
    if (!profile) {
        if (auto conflicts = check_permission_conflicts("codex", user_arguments); !conflicts) {
            return std::unexpected(conflicts.error());
        }
        return ArgumentList{"--sandbox", "danger-full-access", "-c", "approval_policy=\"never\""};
    }
    if (!is_one_of(std::string_view(profile->sandbox), kCodexSandboxes)) {
        return std::unexpected("Unknown Codex sandbox permission mode.");
    }
    if (!is_one_of(std::string_view(profile->network), kCodexNetworks)) {
        return std::unexpected("Unknown Codex sandbox command network permission.");
    }
    const bool workspace_write = profile->sandbox == "workspace-write";
    if (!workspace_write && (profile->network != "inherit" || !profile->additional_directories.empty())) {
        return std::unexpected(
            "Codex network and additional writable directory settings only apply in workspace-write mode.");
    }
    if (workspace_write) {
        if (auto directories = check_permission_directories(profile->additional_directories); !directories) {
            return std::unexpected(directories.error());
        }
    }
    if (profile->sandbox == "inherit") return ArgumentList{};
    if (auto conflicts = check_permission_conflicts("codex", user_arguments); !conflicts) {
        return std::unexpected(conflicts.error());
    }
    ArgumentList list{"--sandbox", profile->sandbox};
    if (profile->network != "inherit") {
        list.insert(list.end(), {"-c", profile->network == "allow" ? "sandbox_workspace_write.network_access=true"
                                                                   : "sandbox_workspace_write.network_access=false"});
    }
    for (const auto& directory : profile->additional_directories) list.insert(list.end(), {"--add-dir", directory});
    return list;
}

ArgumentsOrRefusal claude_permission_args(const RuntimeConfig& runtime, const ArgumentList& user_arguments) {
    const auto& profile = runtime.permissions ? runtime.permissions->claude : std::nullopt;
    if (!profile) {
        if (auto conflicts = check_permission_conflicts("claude", user_arguments); !conflicts) {
            return std::unexpected(conflicts.error());
        }
        return ArgumentList{"--permission-mode", "bypassPermissions"};
    }
    if (!is_one_of(std::string_view(profile->mode), kClaudeModes)) {
        return std::unexpected("Unknown Claude Code permission mode.");
    }
    for (const CheckResult& check : {check_permission_directories(profile->additional_directories),
                                     check_permission_list(profile->allowed_tools),
                                     check_permission_list(profile->disallowed_tools),
                                     check_tool_rules(profile->allowed_tools, profile->disallowed_tools)}) {
        if (!check) return std::unexpected(check.error());
    }
    if (profile->mode == "inherit" && profile->additional_directories.empty() && profile->allowed_tools.empty() &&
        profile->disallowed_tools.empty()) {
        return ArgumentList{};
    }
    if (auto conflicts = check_permission_conflicts("claude", user_arguments); !conflicts) {
        return std::unexpected(conflicts.error());
    }
    ArgumentList list;
    if (profile->mode != "inherit") list = {"--permission-mode", profile->mode};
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

bool is_existing_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

ArgumentsOrRefusal permission_args(const RuntimeConfig& runtime, const ArgumentList& user_arguments) {
    const std::string& adapter = runtime.adapter;
    if (adapter == "codex") return codex_permission_args(runtime, user_arguments);
    if (adapter == "claude") return claude_permission_args(runtime, user_arguments);
    if (adapter == "generic") {
        const auto& profile = runtime.permissions ? runtime.permissions->generic : std::nullopt;
        if (!profile) return ArgumentList{};
        if (auto list = check_permission_list(profile->args); !list) return std::unexpected(list.error());
        return profile->args;  // as stored: no placeholder expansion, no conflict test
    }
    if (adapter == "kimi") {
        const auto& profile = runtime.permissions ? runtime.permissions->kimi : std::nullopt;
        if (profile && profile->mode != "auto" && profile->mode != "manual") {
            return std::unexpected("Unknown Kimi permission mode.");
        }
        return ArgumentList{};
    }
    return ArgumentList{};
}

CheckResult check_permission_conflicts(std::string_view adapter, const ArgumentList& user_arguments) {
    for (std::size_t i = 0; i < user_arguments.size(); ++i) {
        const std::string_view argument = user_arguments[i];
        if (adapter == "codex") {
            if (const auto override = config_override_at(user_arguments, i);
                override && is_one_of(std::string_view(config_override_key(override->value, KeyTrim::outer)),
                                      kCodexPermissionKeys)) {
                return std::unexpected(conflict(override->flag));
            }
            if (is_codex_permission_argument(argument)) return std::unexpected(conflict(flag_name(argument)));
        } else if (is_one_of(flag_name(argument), kClaudePermissionFlags) || argument == "--") {
            return std::unexpected(conflict(flag_name(argument)));
        }
    }
    return {};
}

CheckResult check_permission_list(const std::vector<std::string>& entries) {
    const bool fits = entries.size() <= 128 && std::ranges::all_of(entries, [](const std::string& entry) {
                          return entry.size() <= 4096 && entry.find('\0') == std::string::npos;
                      });
    if (fits) return {};
    return std::unexpected(
        "Permission lists allow at most 128 entries, each at most 4096 bytes and without null characters.");
}

CheckResult check_permission_directories(const std::vector<std::string>& entries) {
    if (auto list = check_permission_list(entries); !list) return list;
    for (const auto& entry : entries) {
        const bool usable = !entry.empty() && core::trim_unicode_whitespace(entry) == entry && entry.front() == '/' &&
                            is_existing_directory(entry);
        if (!usable) {
            return std::unexpected(core::fill("Additional permission directories must be existing absolute paths: {}",
                                              {entry}));
        }
    }
    return {};
}

CheckResult check_tool_rules(const std::vector<std::string>& allowed, const std::vector<std::string>& disallowed) {
    const auto malformed = [](const std::string& rule) {
        return core::trim_unicode_whitespace(rule).empty() || rule.front() == '-' ||
               rule.find_first_of("\r\n") != std::string::npos;
    };
    if (std::ranges::any_of(allowed, malformed) || std::ranges::any_of(disallowed, malformed)) {
        return std::unexpected("Claude Code tool rules cannot be empty or start with a hyphen.");
    }
    return {};
}

}  // namespace veltrane::runtime
