/*
 * Hands each question about reasoning effort to the record of the named adapter, which builds the
 * arguments or judges the user's own. An unknown adapter is an error when an effort has to be
 * turned into arguments, but the conflict check then just gives its default result.
 */
#include "runtime/reasoning_effort_args.hpp"

#include "core/text.hpp"
#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime {

ArgumentsOrRefusal reasoning_effort_args(std::string_view adapter_name, const std::optional<std::string>& effort,
                                         const ArgumentList& user_arguments) {
    // Tested before the lookup, so an unset or "inherit" effort gives an empty list even under an
    // unknown adapter name.
    if (!effort || *effort == "inherit") return ArgumentList{};
    const AgentAdapter* adapter = find_agent_adapter(adapter_name);
    if (adapter == nullptr) return std::unexpected("Unsupported runtime adapter");
    return adapter->effort_args(*effort, user_arguments);
}

CheckResult check_effort_conflicts(std::string_view adapter_name, const ArgumentList& user_arguments) {
    const AgentAdapter* adapter = find_agent_adapter(adapter_name);
    if (adapter == nullptr) return {};
    return adapter->effort_conflicts(user_arguments);
}

std::string effort_conflict(std::string_view flag) {
    return core::fill(
        "The extra launch argument {} conflicts with reasoning effort settings. Remove the conflicting argument or "
        "inherit runtime reasoning settings.",
        {flag});
}

}  // namespace veltrane::runtime
