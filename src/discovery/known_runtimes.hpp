// The agent tools that a discovery scan covers, always in this order; the
// page's default settings mirror the same table.
#pragma once

#include <array>
#include <string_view>

namespace veltrane::discovery {

struct KnownRuntime {
    std::string_view id;
    std::string_view name;
    std::string_view executable;  // probed through the extended search path
    std::string_view adapter;     // how the run manager drives the tool
};

inline constexpr std::array<KnownRuntime, 6> kKnownRuntimes = {{
    {"codex", "Codex", "codex", "codex"},
    {"claude", "Claude Code", "claude", "claude"},
    {"traex", "TraeX", "traex", "codex"},  // speaks the Codex protocol
    {"deepseek-harness", "DeepSeek Harness", "dsh", "generic"},
    {"kimi", "Kimi CLI", "kimi", "kimi"},
    {"pi", "Pi", "pi", "pi"},
}};

}  // namespace veltrane::discovery
