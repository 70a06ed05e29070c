#include "runtime/launch_arguments.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "runtime/claude/claude_launch_arguments.hpp"
#include "runtime/codex/codex_launch_arguments.hpp"
#include "runtime/permission_args.hpp"
#include "runtime/pi/pi_launch_arguments.hpp"
#include "runtime/reasoning_effort_args.hpp"

namespace veltrane::runtime {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Flags through which TraeX would receive permissions of its own.
bool names_traex_permission_flag(std::string_view argument) {
    static constexpr std::string_view kFlags[] = {
        "-s", "-a", "-y", "-c", "-p", "--sandbox", "--profile", "--config", "--ask-for-approval", "--permission-mode",
        "--dangerously-bypass-approvals-and-sandbox"};
    return is_one_of(flag_name(argument), kFlags);
}

ArgumentsOrRefusal generic_arguments(const StartRequest& request, ArgumentList expanded, ArgumentList permission) {
    const RuntimeConfig& runtime = request.runtime;
    const bool has_prompt = std::ranges::any_of(
        runtime.args, [](const std::string& argument) { return argument.find("{prompt}") != std::string::npos; });
    if (!has_prompt) {
        return std::unexpected(
            "Generic runtime arguments must contain {prompt}; configure the runtime's non-interactive command first");
    }
    ArgumentList list;
    const bool has_generic_profile = runtime.permissions && runtime.permissions->generic;
    if (runtime.id == "traex" && !has_generic_profile && std::ranges::none_of(expanded, names_traex_permission_flag)) {
        list = {"--permission-mode", "bypass_permissions"};
    }
    append_arguments(list, std::move(expanded));
    append_arguments(list, std::move(permission));
    return list;
}

// The operating system takes each argument as a C string of limited length:
// a longer one fails to start, one holding a NUL would be cut short.
CheckResult check_argument_limits(const ArgumentList& list) {
    for (const auto& argument : list) {
        if (argument.size() > kMaxArgumentBytes) {
            return std::unexpected(
                "A launch argument exceeds the operating system's limit of 128 KiB per argument, so the prompt "
                "cannot be passed to this runtime. Shorten the prompt or the configured arguments.");
        }
        if (argument.find('\0') != std::string::npos) {
            return std::unexpected("Launch arguments cannot contain null characters.");
        }
    }
    return {};
}

ArgumentsOrRefusal build_for_adapter(const StartRequest& request) {
    const std::string& adapter = request.runtime.adapter;
    if (adapter == "codex") return codex_launch_arguments(request);
    if (adapter == "claude") return claude_launch_arguments(request);
    if (adapter == "pi") return pi_launch_arguments(request);

    ArgumentList expanded = expanded_configured_arguments(request);
    auto permission = permission_args(request.runtime, expanded);
    if (!permission) return std::unexpected(permission.error());
    if (auto effort = reasoning_effort_args(adapter, request.reasoning_effort, expanded); !effort) {
        return std::unexpected(effort.error());
    }
    if (adapter == "generic") return generic_arguments(request, std::move(expanded), std::move(*permission));
    if (adapter == "kimi") {
        // The permission mode and the effort reach Kimi through its protocol.
        if (!request.runtime.args.empty()) {
            return std::unexpected(
                "Kimi ACP manages its own protocol arguments; clear additional CLI arguments and select the model in "
                "the app");
        }
        return ArgumentList{"acp"};
    }
    return std::unexpected("Unsupported runtime adapter");
}

}  // namespace

ArgumentsOrRefusal launch_arguments(const StartRequest& request) {
    if (request.session_id) {
        if (!is_valid_session_id(*request.session_id)) {
            return std::unexpected("The runtime session ID is invalid. No new session was started.");
        }
        if (request.runtime.adapter == "generic") {
            return std::unexpected("Generic runtimes do not support native session continuation yet.");
        }
    }
    auto list = build_for_adapter(request);
    if (list) {
        if (auto limits = check_argument_limits(*list); !limits) return std::unexpected(limits.error());
    }
    return list;
}

std::string expand_launch_placeholders(std::string_view argument, std::string_view prompt, std::string_view model) {
    std::string out;
    out.reserve(argument.size() + prompt.size());
    std::size_t at = 0;
    while (at < argument.size()) {
        const std::size_t brace = argument.find('{', at);
        out.append(argument.substr(at, brace - at));
        if (brace == std::string_view::npos) break;
        const std::string_view rest = argument.substr(brace);
        if (rest.starts_with("{prompt}")) {
            out.append(prompt);
            at = brace + 8;
        } else if (rest.starts_with("{model}")) {
            out.append(model);
            at = brace + 7;
        } else {
            out.push_back('{');
            at = brace + 1;
        }
    }
    return out;
}

std::string selected_model(const StartRequest& request) {
    const std::string_view model = core::trim_unicode_whitespace(request.model);
    return std::string(model.empty() ? core::trim_unicode_whitespace(request.runtime.default_model) : model);
}

ArgumentList expanded_configured_arguments(const StartRequest& request) {
    const std::string model = selected_model(request);
    ArgumentList expanded;
    expanded.reserve(request.runtime.args.size());
    for (const auto& argument : request.runtime.args) {
        expanded.push_back(expand_launch_placeholders(argument, request.prompt, model));
    }
    return expanded;
}

std::string_view flag_name(std::string_view argument) { return argument.substr(0, argument.find('=')); }

bool is_valid_session_id(std::string_view session_id) {
    if (session_id.empty() || session_id.size() > 256 || !is_ascii_alnum(session_id.front())) return false;
    return std::ranges::all_of(session_id, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

void append_arguments(ArgumentList& target, ArgumentList&& source) {
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
    source.clear();
}

}  // namespace veltrane::runtime
