#include "runtime/native/native_adapters.hpp"

#include <map>
#include <mutex>

#include "runtime/claude/claude_connection.hpp"
#include "runtime/codex/codex_reader.hpp"
#include "runtime/kimi/kimi_acp_connection.hpp"
#include "runtime/pi/pi_rpc_connection.hpp"

namespace veltrane::runtime {

namespace {

using Connected = std::expected<StartedConnection, std::string>;

// Codex and TraeX: one app-server child per conversation.
Connected connect_codex(NativeAdapterStart start) {
    auto connection =
        std::make_shared<CodexAppServerConnection>(std::move(start.stdin_pipe), std::move(start.first_turn));
    auto reader = start_codex_reader(connection, std::move(start.stdout_pipe));
    if (!reader) return std::unexpected(std::move(reader.error()));
    return StartedConnection{std::move(connection), std::move(*reader)};
}

Connected connect_claude(NativeAdapterStart start) {
    auto connection = std::make_shared<ClaudeConnection>(std::move(start.stdin_pipe), std::move(start.first_turn));
    auto reader = start_claude_reader_thread(connection, std::move(start.stdout_pipe));
    if (!reader) return std::unexpected(std::move(reader.error()));
    return StartedConnection{std::move(connection), std::move(*reader)};
}

// The data directory holds Kimi's record of sessions approved as a whole.
Connected connect_kimi(NativeAdapterStart start) {
    auto connection = std::make_shared<kimi::KimiAcpConnection>(std::move(start.stdin_pipe),
                                                                std::move(start.first_turn), std::move(start.data_dir));
    auto reader = kimi::start_kimi_reader_thread(connection, std::move(start.stdout_pipe));
    if (!reader) return std::unexpected(std::move(reader.error()));
    return StartedConnection{std::move(connection), std::move(*reader)};
}

// Pi's reader opens the conversation: it asks for the session state first.
Connected connect_pi(NativeAdapterStart start) {
    auto connection = PiRpcConnection::create(std::move(start.stdin_pipe), std::move(start.first_turn));
    auto reader = start_pi_reader_thread(connection, std::move(start.stdout_pipe));
    if (!reader) return std::unexpected(std::move(reader.error()));
    return StartedConnection{std::move(connection), std::move(*reader)};
}

// Each protocol adapter adds its `connect` here.
std::map<std::string, NativeAdapter, std::less<>> built_in_adapters() {
    return {
        {"codex", NativeAdapter{launch_arguments, connect_codex}},
        {"claude", NativeAdapter{launch_arguments, connect_claude}},
        {"kimi", NativeAdapter{launch_arguments, connect_kimi}},
        {"pi", NativeAdapter{launch_arguments, connect_pi}},
    };
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, NativeAdapter, std::less<>> adapters = built_in_adapters();
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::optional<NativeAdapter> find_native_adapter(std::string_view name) {
    Registry& adapters = registry();
    std::lock_guard lock(adapters.mutex);
    const auto found = adapters.adapters.find(name);
    if (found == adapters.adapters.end()) return std::nullopt;
    return found->second;
}

void register_native_adapter(std::string name, NativeAdapter adapter) {
    Registry& adapters = registry();
    std::lock_guard lock(adapters.mutex);
    adapters.adapters.insert_or_assign(std::move(name), std::move(adapter));
}

}  // namespace veltrane::runtime
