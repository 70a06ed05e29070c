#include <array>

#include "runtime/agent_adapter.hpp"
#include "runtime/claude/claude_adapter.hpp"
#include "runtime/codex/codex_adapter.hpp"
#include "runtime/generic/generic_adapter.hpp"
#include "runtime/kimi/kimi_adapter.hpp"
#include "runtime/pi/pi_adapter.hpp"

namespace veltrane::runtime {

// The table of adapters: the only list of them.
std::span<const AgentAdapter* const> agent_adapters() {
    static const std::array<const AgentAdapter*, 5> kAdapters = {
        &codex::adapter(), &claude::adapter(), &kimi::adapter(), &pi::adapter(), &generic::adapter(),
    };
    return kAdapters;
}

const AgentAdapter* find_agent_adapter(std::string_view name) {
    for (const AgentAdapter* adapter : agent_adapters()) {
        if (adapter->name == name) return adapter;
    }
    return nullptr;
}

CheckResult no_conflicts(const ArgumentList&) { return {}; }

}  // namespace veltrane::runtime
