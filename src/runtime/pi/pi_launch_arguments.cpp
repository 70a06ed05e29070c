/*
 * Builds Pi's command line: the user's flags are checked first, then the managed mode, model and
 * session arguments are laid down, and the user's flags go last. Any refusal ends the build, so a
 * partial list does not get out. The read-only test looks at the configured arguments and decides
 * whether "--no-mcp" is added.
 */
#include "runtime/pi/pi_launch_arguments.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "runtime/pi/pi_adapter.hpp"
#include "runtime/reasoning_effort_args.hpp"

namespace veltrane::runtime::pi {
namespace {

// Flags that stand alone; the ones in the next list take the following argument as their value, so
// a flag in the wrong list would shift the check by one argument.
constexpr std::string_view kSwitches[] = {"--no-mcp",        "--offline",         "--approve",
                                          "--no-approve",    "--no-tools",        "--no-builtin-tools",
                                          "--no-skills",     "--no-themes",       "--no-extensions",
                                          "--no-context-files", "--no-prompt-templates"};
constexpr std::string_view kValueFlags[] = {"--tools",     "--exclude-tools",  "--skill",
                                            "--extension", "--system-prompt", "--append-system-prompt"};
constexpr std::string_view kReadOnlyTools[] = {"read", "grep", "find", "ls"};

[[nodiscard]] CheckResult check_user_flags(const ArgumentList& expanded) {
    for (std::size_t i = 0; i < expanded.size(); ++i) {
        const std::string_view argument = expanded[i];
        if (is_one_of(argument, kSwitches)) continue;
        if (!is_one_of(argument, kValueFlags)) {
            return std::unexpected(core::fill(
                "Native Pi sessions are managed by the app. The extra argument {} is not supported.", {argument}));
        }
        // Refuses a flag at the end of the list, an empty value and a value that looks like
        // another flag, as in "--tools --offline".
        if (i + 1 >= expanded.size() || expanded[i + 1].empty() || expanded[i + 1].starts_with('-')) {
            return std::unexpected("The Pi launch argument is missing a valid value.");
        }
        // Steps over the value so that it is not judged as a flag: for {"--tools", "read"}, i goes
        // from 0 to 1 here and the loop ends at 2.
        ++i;
    }
    return {};
}

bool is_read_only_tool_list(std::string_view list) {
    if (list.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        // For "read,grep" the first pass takes 4 characters from 0, the second starts at 5 and
        // finds no comma; the count is then huge and substr stops at the end. "read," fails
        // because its last item is empty.
        if (!is_one_of(list.substr(start, comma - start), kReadOnlyTools)) return false;
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

bool pi_read_only_tools(const ArgumentList& configured_arguments) {
    for (std::size_t i = 0; i < configured_arguments.size(); ++i) {
        if (configured_arguments[i] == "--no-tools") return true;
        if (configured_arguments[i] == "--tools" && i + 1 < configured_arguments.size() &&
            is_read_only_tool_list(configured_arguments[i + 1])) {
            return true;
        }
    }
    return false;
}

ArgumentsOrRefusal pi_launch_arguments(const StartRequest& request) {
    const std::string model = selected_model(request);
    ArgumentList expanded = expanded_configured_arguments(request);
    if (auto flags = check_user_flags(expanded); !flags) return std::unexpected(flags.error());

    ArgumentList list{"--mode", "rpc"};
    if (!model.empty()) {
        // Splits at the first slash, so "a/b/c" gives provider "a" and model "b/c".
        const std::size_t slash = model.find('/');
        if (slash == std::string::npos) return std::unexpected("Pi models must use provider/model format.");
        const std::string provider = model.substr(0, slash);
        const std::string name = model.substr(slash + 1);
        // A part with a leading hyphen could be taken for a flag on the command line.
        if (provider.empty() || name.empty() || provider.starts_with('-') || name.starts_with('-')) {
            return std::unexpected("The Pi model identifier is invalid.");
        }
        list.insert(list.end(), {"--provider", provider, "--model", name});
    }
    if (request.session_id) list.insert(list.end(), {"--session", *request.session_id});
    auto effort = reasoning_effort_args(pi::kAdapterName, request.reasoning_effort, expanded);
    if (!effort) return std::unexpected(effort.error());
    append_arguments(list, std::move(*effort));
    // Looks for "--no-mcp" in the expanded arguments, which are appended below, so the flag is not
    // added a second time.
    if (pi_read_only_tools(request.runtime.args) && std::ranges::find(expanded, "--no-mcp") == expanded.end()) {
        list.emplace_back("--no-mcp");
    }
    // Must stay the last use of the expanded arguments, as their contents are moved out here.
    append_arguments(list, std::move(expanded));
    return list;
}

}  // namespace veltrane::runtime::pi
