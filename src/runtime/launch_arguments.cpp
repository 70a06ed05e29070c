/*
 * Turns a start request into the argument list for an agent process, or into one refusal message.
 * launch_arguments judges the session identifier, leaves the list itself to the adapter's own
 * function and holds the result against the system's limits last. The other public helpers expand
 * placeholders, choose the model and pair the configured arguments with the permission ones. No
 * state is kept between calls.
 */
#include "runtime/launch_arguments.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "runtime/agent_adapter.hpp"
#include "runtime/permission_args.hpp"
#include "runtime/reasoning_effort_args.hpp"

namespace veltrane::runtime {
namespace {

bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The operating system takes each argument as a C string of limited length:
// a longer one fails to start, one holding a NUL would be cut short.
[[nodiscard]] CheckResult check_argument_limits(const ArgumentList& list) {
    for (const auto& argument : list) {
        // size() leaves out the terminating NUL: 131,071 bytes pass, 131,072 are refused.
        if (argument.size() > kMaxArgumentBytes) {
            return std::unexpected(
                "A launch argument exceeds the operating system's limit of 128 KiB per argument, so the prompt "
                "cannot be passed to this runtime. Shorten the prompt or the configured arguments.");
        }
        // append_prompt cleans only the prompt, so a NUL in a configured argument or in the model
        // name can outlast the expansion and is caught here.
        if (argument.find('\0') != std::string::npos) {
            return std::unexpected("Launch arguments cannot contain null characters.");
        }
    }
    return {};
}

// A prompt carries the task's whole public conversation, which may hold a NUL
// an agent once printed. An argument cannot hold one, so each becomes U+FFFD
// there; a prompt sent on standard input keeps its text, and so does the
// stored history.
void append_prompt(std::string& out, std::string_view prompt) {
    // For "a", NUL, "b" this appends "a", the three bytes of U+FFFD, then "b". Each NUL therefore
    // adds two bytes, which count towards the argument limit.
    for (;;) {
        const std::size_t nul = prompt.find('\0');
        out.append(prompt.substr(0, nul));
        if (nul == std::string_view::npos) return;
        out.append("\xEF\xBF\xBD");
        prompt.remove_prefix(nul + 1);
    }
}

}  // namespace

ArgumentsOrRefusal launch_arguments(const StartRequest& request) {
    const AgentAdapter* adapter = find_agent_adapter(request.runtime.adapter);
    // The identifier is judged before the missing adapter is reported, so a malformed one gets its
    // own message even when the adapter is unknown.
    if (request.session_id) {
        if (!is_valid_session_id(*request.session_id)) {
            return std::unexpected("The runtime session ID is invalid. No new session was started.");
        }
        if (adapter != nullptr && !adapter->continues_sessions) {
            return std::unexpected("Generic runtimes do not support native session continuation yet.");
        }
    }
    if (adapter == nullptr) return std::unexpected("Unsupported runtime adapter");
    auto list = adapter->launch_arguments(request);
    if (list) {
        // Checked on the finished list, because a short configured argument can grow to the size
        // of the whole prompt.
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
        // Without a further brace, npos - at still exceeds what is left, and substr stops at the
        // end of the argument.
        out.append(argument.substr(at, brace - at));
        if (brace == std::string_view::npos) break;
        const std::string_view rest = argument.substr(brace);
        if (rest.starts_with("{prompt}")) {
            append_prompt(out, prompt);
            at = brace + 8;
        } else if (rest.starts_with("{model}")) {
            out.append(model);
            at = brace + 7;
        } else {
            // Steps past this one brace only, so that "{{model}" yields "{" followed by the model.
            out.push_back('{');
            at = brace + 1;
        }
    }
    return out;
}

std::string selected_model(const StartRequest& request) {
    const std::string_view model = core::trim_unicode_whitespace(request.model);
    // A model of nothing but whitespace counts as not chosen.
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

std::expected<ConfiguredArguments, std::string> configured_arguments(const StartRequest& request) {
    ConfiguredArguments configured{.expanded = expanded_configured_arguments(request), .permission = {}};
    // Works on the expanded arguments, the text the agent would receive, and comes before the
    // effort check: if both refuse, the permission message is returned.
    auto permission = permission_args(request.runtime, configured.expanded);
    if (!permission) return std::unexpected(permission.error());
    configured.permission = std::move(*permission);
    if (auto effort = reasoning_effort_args(request.runtime.adapter, request.reasoning_effort, configured.expanded);
        !effort) {
        return std::unexpected(effort.error());
    }
    return configured;
}

std::string_view flag_name(std::string_view argument) { return argument.substr(0, argument.find('=')); }

bool is_valid_session_id(std::string_view session_id) {
    // The emptiness test must come first, since front() needs a character. An identifier such as
    // "-x" fails here and so cannot pass for an option.
    if (session_id.empty() || session_id.size() > 256 || !is_ascii_alnum(session_id.front())) return false;
    return std::ranges::all_of(session_id, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

void append_arguments(ArgumentList& target, ArgumentList&& source) {
    // The two lists must be different objects, as insert may not read from the vector it is
    // growing.
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
    source.clear();
}

}  // namespace veltrane::runtime
