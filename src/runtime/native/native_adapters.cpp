#include "runtime/native/native_adapters.hpp"

#include <map>
#include <mutex>

namespace veltrane::runtime {

namespace {

// Each protocol adapter adds its `connect` here.
std::map<std::string, NativeAdapter, std::less<>> built_in_adapters() {
    return {
        {"codex", NativeAdapter{launch_arguments, {}}},
        {"claude", NativeAdapter{launch_arguments, {}}},
        {"kimi", NativeAdapter{launch_arguments, {}}},
        {"pi", NativeAdapter{launch_arguments, {}}},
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
