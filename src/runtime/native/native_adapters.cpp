/*
 * Keeps the adapters by name in a mutex-guarded registry that is filled from the built-in records
 * on first use, and turns an adapter plus its pipes into a running connection. Lookups hand out
 * copies, so a caller runs an adapter's functions without the registry lock and is untouched by a
 * later replacement.
 */
#include "runtime/native/native_adapters.hpp"

#include <map>

#include "core/thread_annotations.hpp"
#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime {

namespace {

// The adapters whose records carry a connection.
std::map<std::string, NativeAdapter, std::less<>> built_in_adapters() {
    std::map<std::string, NativeAdapter, std::less<>> adapters;
    for (const AgentAdapter* adapter : agent_adapters()) {
        // An empty make_connection leaves the record out, so find_native_adapter answers nothing
        // for that name.
        if (adapter->native.make_connection) adapters.emplace(adapter->name, adapter->native);
    }
    return adapters;
}

struct Registry {
    core::Mutex mutex;
    std::map<std::string, NativeAdapter, std::less<>> adapters GUARDED_BY(mutex) = built_in_adapters();
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

[[nodiscard]] std::expected<StartedConnection, std::string> connect(const NativeAdapter& adapter, NativeAdapterStart start) {
    // Must come before the reader: the reader needs the finished connection, and the output pipe
    // is moved out of `start` only afterwards.
    std::shared_ptr<AgentConnection> connection = adapter.make_connection(start);
    auto reader = start_agent_reader(connection, std::move(start.stdout_pipe), adapter.reader);
    if (!reader) return std::unexpected(std::move(reader.error()));
    return StartedConnection{std::move(connection), std::move(*reader)};
}

std::optional<NativeAdapter> find_native_adapter(std::string_view name) {
    Registry& adapters = registry();
    core::MutexLock lock(adapters.mutex);
    // The map's transparent comparison takes the string_view as it is, without building a string.
    const auto found = adapters.adapters.find(name);
    if (found == adapters.adapters.end()) return std::nullopt;
    return found->second;
}

void register_native_adapter(std::string name, NativeAdapter adapter) {
    Registry& adapters = registry();
    core::MutexLock lock(adapters.mutex);
    adapters.adapters.insert_or_assign(std::move(name), std::move(adapter));
}

}  // namespace veltrane::runtime
