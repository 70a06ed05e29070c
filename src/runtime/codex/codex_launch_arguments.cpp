/*
 * Builds the command line of the app-server child from the runtime's configured arguments.
 * Validation walks the list once, splits each argument into a flag and a value, refuses what the
 * app manages itself, and sorts the rest into profile arguments and others, because the two groups
 * end up on different sides of the `app-server` subcommand. The builder adds its own checks, joins
 * the groups and appends fixed settings for a restricted run. Nothing is kept between calls, and a
 * refusal comes back as text in place of a list.
 */
#include "runtime/codex/codex_launch_arguments.hpp"


#include "core/text.hpp"
#include "runtime/codex/codex_adapter.hpp"
#include "runtime/codex/codex_permission_profile.hpp"
#include "runtime/config_override.hpp"
#include "runtime/permission_args.hpp"
#include "runtime/reasoning_effort_args.hpp"

namespace veltrane::runtime::codex {
namespace {

constexpr std::size_t kMaxArgumentCount = 128;
// Counts bytes and is applied to the raw text, before placeholders are expanded.
constexpr std::size_t kMaxValueBytes = 4096;

// Configuration that the connection sets for the task's permissions and session scope.
constexpr std::string_view kReservedKeys[] = {
    "cwd", "sandbox", "profile", "profiles", "projects", "permissions", "sandbox_mode", "approval_policy",
    "forced_auto_mode", "sandbox_read_only", "approvals_reviewer", "permission_profile", "sandbox_permissions",
    "default_permissions", "sandbox_workspace_write", "experimental_use_profile"};

// A NUL would end the argument early once it is passed to the child as a C string.
bool holds_prompt_or_nul(std::string_view text) {
    return text.find("{prompt}") != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

// Both views point into the caller's argument, so they must not outlive the argument list. An
// empty `inline_value` differs from an empty text: "--enable" has none, while "--enable=" has an
// empty one and is refused later.
struct SplitArgument {
    std::string_view flag;
    std::optional<std::string_view> inline_value;
};

// Splits at the first equals sign, so "--config=a=b" gives "--config" and "a=b". The attached
// short form has to be tested first: "-cmodel=x" and "-c=model=x" both give "-c" and "model=x",
// whereas the general split would take "-cmodel" for the flag. A bare "-c" has no inline value.
SplitArgument split_argument(std::string_view argument) {
    if (argument.size() > 2 && argument.starts_with("-c")) {
        std::string_view value = argument.substr(2);
        if (value.starts_with('=')) value.remove_prefix(1);
        return {"-c", value};
    }
    if (const auto equals = argument.find('='); equals != std::string_view::npos) {
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    }
    return {argument, std::nullopt};
}

// The match is exact, so an attached form such as "-pname" is not taken apart and is refused.
bool is_supported_flag(std::string_view flag) {
    return flag == "-c" || flag == "--config" || flag == "--enable" || flag == "--disable" || flag == "-p" ||
           flag == "--profile" || flag == "--strict-config";
}

// "inherit" counts as no selection, just like an absent effort.
bool effort_is_selected(const StartRequest& request) {
    return request.reasoning_effort && *request.reasoning_effort != "inherit";
}

// A restricted run needs exactly a read-only Codex profile without extras.
bool has_read_only_codex_profile(const RuntimeConfig& runtime) {
    const CodexPermissions* profile = permission_profile<CodexPermissions>(runtime);
    if (profile == nullptr) return false;
    const CodexPermissions& codex = *profile;
    return codex.sandbox == "read-only" && codex.network == "inherit" && codex.additional_directories.empty();
}

}  // namespace

std::expected<CodexUserArguments, std::string> codex_validate_launch_args(const StartRequest& request) {
    const ArgumentList& arguments = request.runtime.args;
    const std::string model = selected_model(request);
    CodexUserArguments sorted;
    // An index loop, because a flag without an inline value also consumes the entry after it.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (holds_prompt_or_nul(argument) || argument.size() > kMaxValueBytes) {
            return std::unexpected(
                "Native Codex sessions cannot insert messages into launch arguments. Remove {prompt} or invalid "
                "arguments.");
        }
        const auto [flag, inline_value] = split_argument(argument);
        // `--strict-config` is a plain switch, so "--strict-config=x" is refused along with
        // unknown flags.
        if (!is_supported_flag(flag) || (flag == "--strict-config" && inline_value)) {
            return std::unexpected(core::fill(
                "Codex app-server does not support launch argument {}. Supported arguments are -c/--config, "
                "--enable/--disable, --strict-config, and --profile; messages, sessions, directories, and "
                "permissions are managed by the app.",
                {flag}));
        }
        if (flag == "--strict-config") {
            sorted.other.emplace_back("--strict-config");
            continue;
        }
        std::string_view raw_value;
        if (inline_value) {
            raw_value = *inline_value;
        } else if (i + 1 < arguments.size()) {
            raw_value = arguments[++i];
        } else {
            return std::unexpected(core::fill("Codex argument {} is missing a value.", {flag}));
        }
        // A value taken from the next entry has not been through the check at the top of the loop,
        // so it is tested here. Refusing a leading dash keeps "-c --enable x" from swallowing the
        // next flag as a value.
        if (raw_value.empty() || raw_value.starts_with('-') || holds_prompt_or_nul(raw_value) ||
            raw_value.size() > kMaxValueBytes) {
            return std::unexpected(core::fill("Codex argument {} has an invalid value.", {flag}));
        }
        // Expansion comes before the key checks so that they judge the text the child will
        // receive.
        std::string value = expand_launch_placeholders(raw_value, request.prompt, model);  // no {prompt} left

        if (flag == "-c" || flag == "--config") {
            if (value.find('=') == std::string::npos) return std::unexpected("Codex --config requires key=value format.");
            const std::string key = config_override_key(value, KeyTrim::each_part);
            if (is_one_of(key, kReservedKeys)) {
                return std::unexpected(core::fill(
                    "Codex configuration {} conflicts with task permissions or session scope. Configure it through "
                    "runtime permission settings.",
                    {key}));
            }
            // Without an effort selection in the app, both keys stay allowed as user
            // configuration.
            if (effort_is_selected(request) && (key == "model" || key == "model_reasoning_effort")) {
                return std::unexpected(
                    "Codex model or reasoning effort configuration conflicts with the current turn selection. Use the "
                    "app model and reasoning effort settings.");
            }
            // Every spelling is stored as two entries: "--config=a=b" becomes "-c" and "a=b".
            sorted.other.insert(sorted.other.end(), {"-c", std::move(value)});
        } else if (flag == "-p" || flag == "--profile") {
            sorted.profile.insert(sorted.profile.end(), {"--profile", std::move(value)});
        } else {
            sorted.other.insert(sorted.other.end(), {std::string(flag), std::move(value)});
        }
    }
    return sorted;
}

ArgumentsOrRefusal codex_launch_arguments(const StartRequest& request) {
    const RuntimeConfig& runtime = request.runtime;
    if (runtime.adapter != codex::kAdapterName) return std::unexpected("Codex app-server requires the Codex adapter");
    if (runtime.args.size() > kMaxArgumentCount) return std::unexpected("Codex launch arguments allow at most 128 entries.");
    // A restricted run therefore passes the validation below with an empty list, and the settings
    // added at the end meet no user override.
    if (request.codex_streaming && !runtime.args.empty()) {
        return std::unexpected("Goal assistant Codex sessions do not allow custom launch arguments.");
    }
    auto user = codex_validate_launch_args(request);
    if (!user) return std::unexpected(user.error());
    if (request.codex_streaming && !has_read_only_codex_profile(runtime)) {
        return std::unexpected("Goal assistant Codex sessions require read-only permissions.");
    }
    // Only their refusals count: sandbox, approvals and effort travel in the protocol's requests.
    if (auto permission = permission_args(runtime, {}); !permission) return std::unexpected(permission.error());
    if (auto effort = reasoning_effort_args(codex::kAdapterName, request.reasoning_effort, {}); !effort) {
        return std::unexpected(effort.error());
    }

    ArgumentList list = std::move(user->profile);
    list.insert(list.end(), {"app-server", "--listen", "stdio://"});
    append_arguments(list, std::move(user->other));
    if (request.codex_streaming) {
        list.insert(list.end(), {"-c", "sandbox_mode=\"read-only\"", "-c", "approval_policy=\"never\""});
    }
    return list;
}

}  // namespace veltrane::runtime::codex
