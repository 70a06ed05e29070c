// Fuzz target for the agent tools' files that discovery reads: the first
// byte picks the file (Codex config.toml, the Codex model cache, Claude
// Code's settings.json, Kimi Code's config.toml, DeepSeek Harness's
// settings.yaml), the rest is its content. Whatever it holds, the
// runtime's report must keep at most 256 models with valid identifiers and
// be JSON that parses back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "discovery/agent_homes.hpp"
#include "discovery/known_runtimes.hpp"
#include "discovery/model_list.hpp"
#include "discovery/scan.hpp"

namespace {

namespace fs = std::filesystem;
using namespace veltrane;

const fs::path& fuzz_home() {
    static const fs::path home = [] {
        std::string pattern = (fs::temp_directory_path() / "veltrane-discovery-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { fs::remove_all(fuzz_home()); });
        return fs::path(pattern);
    }();
    return home;
}

void check(const discovery::DiscoveredRuntime& runtime) {
    if (runtime.models.size() > discovery::kMaxModels) std::abort();
    for (const auto& model : runtime.models) {
        if (discovery::validate_model_id(model.model_id) != model.model_id) std::abort();
    }
    std::string json;
    discovery::append_runtime_json(json, runtime);
    const auto parsed = core::parse_json(json);
    if (!parsed || !parsed->is_object() || (*parsed)["models"].size() != runtime.models.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fs::path& home = fuzz_home();
    const char* names[] = {"config.toml", "models_cache.json", "settings.json", "kimi/config.toml", "settings.yaml"};
    const std::string_view content(reinterpret_cast<const char*>(data) + 1, size - 1);
    fs::create_directories(home / "kimi");
    for (const char* name : names) fs::remove(home / name);
    std::ofstream(home / names[data[0] % std::size(names)], std::ios::binary) << content;

    discovery::AgentHomes homes;
    homes.by_runtime = {{"codex", home.string()},
                        {"claude", home.string()},
                        {"kimi", (home / "kimi").string()},
                        {"deepseek-harness", home.string()}};
    homes.model_env = {{"ANTHROPIC_MODEL", "opus"}};
    const discovery::ProbeResult probe{false, "", "", std::nullopt};
    for (const auto& row : discovery::kKnownRuntimes) check(discovery::discover_models(homes, row, probe));
    return 0;
}
