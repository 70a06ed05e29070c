#include "runtime/reasoning_effort_args.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "runtime/config_override.hpp"

namespace veltrane::runtime {
namespace {

constexpr std::string_view kCodexEfforts[] = {"none", "minimal", "low", "medium",
                                                        "high", "xhigh",   "max", "ultra"};
constexpr std::string_view kClaudeEfforts[] = {"low", "medium", "high", "xhigh", "max"};
constexpr std::string_view kCodexEffortKeys[] = {"model", "profile", "profiles", "model_reasoning_effort",
                                                           "experimental_use_profile"};
constexpr std::string_view kCodexEffortFlags[] = {"-p", "-m", "--model", "--profile"};
constexpr std::string_view kClaudeEffortFlags[] = {"--model", "-m", "--effort", "--settings",
                                                             "--setting-sources", "--fallback-model"};

bool is_kimi_effort(std::string_view effort) {
    return !effort.empty() && effort.size() <= 64 && std::ranges::all_of(effort, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::string conflict(std::string_view flag) {
    return core::fill(
        "The extra launch argument {} conflicts with reasoning effort settings. Remove the conflicting argument or "
        "inherit runtime reasoning settings.",
        {flag});
}

bool sets_codex_effort(std::string_view argument) {
    return is_one_of(flag_name(argument), kCodexEffortFlags) || argument == "--" ||
           (argument.size() > 2 && (argument.starts_with("-p") || argument.starts_with("-m")));
}

bool sets_claude_effort(std::string_view argument) {
    return is_one_of(flag_name(argument), kClaudeEffortFlags) || argument == "--" ||
           (argument.size() > 2 && argument.starts_with("-m"));
}

ArgumentsOrRefusal with_conflict_check(std::string_view adapter, const ArgumentList& user_arguments,
                                       ArgumentList list) {
    if (auto conflicts = check_effort_conflicts(adapter, user_arguments); !conflicts) {
        return std::unexpected(conflicts.error());
    }
    return list;
}

}  // namespace

ArgumentsOrRefusal reasoning_effort_args(std::string_view adapter, const std::optional<std::string>& effort,
                                         const ArgumentList& user_arguments) {
    if (!effort || *effort == "inherit") return ArgumentList{};
    const std::string_view value = *effort;
    if (adapter == "codex") {
        if (!is_one_of(value, kCodexEfforts)) return std::unexpected("Codex does not support this reasoning effort setting.");
        return with_conflict_check(adapter, user_arguments,
                                   {"-c", core::fill("model_reasoning_effort=\"{}\"", {value})});
    }
    if (adapter == "claude") {
        if (!is_one_of(value, kClaudeEfforts)) {
            return std::unexpected("Claude Code does not support this reasoning effort setting.");
        }
        return with_conflict_check(adapter, user_arguments, {"--effort", *effort});
    }
    if (adapter == "kimi") {
        if (!is_kimi_effort(value)) return std::unexpected("Kimi does not support this reasoning effort setting.");
        return ArgumentList{};  // Kimi takes the effort through its protocol
    }
    if (adapter == "pi") {
        return std::unexpected(
            "Pi reasoning effort currently inherits runtime settings. Supported model levels have not been verified, "
            "so explicit overrides are unavailable.");
    }
    if (adapter == "generic") {
        return std::unexpected(
            "Generic runtimes do not provide a unified reasoning effort parameter yet. Inherit runtime settings and "
            "configure launch arguments using the runtime documentation.");
    }
    return std::unexpected("Unsupported runtime adapter");
}

CheckResult check_effort_conflicts(std::string_view adapter, const ArgumentList& user_arguments) {
    for (std::size_t i = 0; i < user_arguments.size(); ++i) {
        const std::string_view argument = user_arguments[i];
        if (adapter == "codex") {
            if (const auto override = config_override_at(user_arguments, i);
                override &&
                is_one_of(std::string_view(config_override_key(override->value, KeyTrim::outer)), kCodexEffortKeys)) {
                return std::unexpected(conflict(override->flag));
            }
            if (sets_codex_effort(argument)) return std::unexpected(conflict(flag_name(argument)));
        } else if (adapter == "claude" && sets_claude_effort(argument)) {
            return std::unexpected(conflict(flag_name(argument)));
        }
    }
    return {};
}

}  // namespace veltrane::runtime
