#include <array>
#include <vector>

#include "runtime/agent_adapter.hpp"
#include "runtime/claude/claude_adapter.hpp"
#include "runtime/codex/codex_adapter.hpp"
#include "runtime/generic/generic_adapter.hpp"
#include "runtime/kimi/kimi_adapter.hpp"
#include "runtime/pi/pi_adapter.hpp"

namespace veltrane::runtime {

// The table of adapters: the only list of them. Its order is that of the
// permission profiles in the array form of the permissions record.
std::span<const AgentAdapter* const> agent_adapters() {
    static const std::array<const AgentAdapter*, 5> kAdapters = {
        &codex::adapter(), &claude::adapter(), &generic::adapter(), &kimi::adapter(), &pi::adapter(),
    };
    return kAdapters;
}

std::span<const PermissionProfileReader> permission_profile_readers() {
    static const std::vector<PermissionProfileReader> kReaders = [] {
        std::vector<PermissionProfileReader> readers;
        for (const AgentAdapter* adapter : agent_adapters()) {
            if (adapter->permission_profile != nullptr) readers.push_back(*adapter->permission_profile);
        }
        return readers;
    }();
    return kReaders;
}

const AgentAdapter* find_agent_adapter(std::string_view name) {
    for (const AgentAdapter* adapter : agent_adapters()) {
        if (adapter->name == name) return adapter;
    }
    return nullptr;
}

CheckResult no_conflicts(const ArgumentList&) { return {}; }

}  // namespace veltrane::runtime
