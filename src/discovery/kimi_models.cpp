#include "discovery/kimi_models.hpp"

#include <map>
#include <optional>
#include <vector>

#include "discovery/config_file.hpp"
#include "discovery/config_toml.hpp"
#include "discovery/diagnostics.hpp"
#include "discovery/model_list.hpp"
#include "discovery/search_path.hpp"

namespace veltrane::discovery {

namespace {

constexpr std::string_view kAliasSource = "Kimi Code config.toml / models alias";

struct KimiModelOverride {
    std::optional<std::string> display_name;
    std::optional<std::vector<std::string>> support_efforts;
};

struct KimiModel {
    std::optional<std::string> display_name;
    std::optional<std::vector<std::string>> support_efforts;
    std::optional<KimiModelOverride> overrides;
};

struct KimiConfig {
    std::optional<std::string> default_model;
    std::map<std::string, KimiModel> models;  // by alias, byte order
};

// The two keys a model and its overrides share; false for a value of another type.
template <class Record>
bool read_name_and_efforts(const toml::table& table, Record& record) {
    if (const toml::node* name = table.get("display_name")) {
        if (!name->is_string()) return false;
        record.display_name = name->as_string()->get();
    }
    if (const toml::node* efforts = table.get("support_efforts")) {
        const toml::array* list = efforts->as_array();
        if (list == nullptr) return false;
        record.support_efforts.emplace();
        for (const toml::node& word : *list) {
            if (!word.is_string()) return false;
            record.support_efforts->push_back(word.as_string()->get());
        }
    }
    return true;
}

std::optional<KimiConfig> read_kimi_config(std::string_view text) {
    const std::optional<toml::table> document = parse_config_toml(text);
    if (!document) return std::nullopt;
    KimiConfig config;
    if (const toml::node* default_model = document->get("default_model")) {
        if (!default_model->is_string()) return std::nullopt;
        config.default_model = default_model->as_string()->get();
    }
    if (const toml::node* models = document->get("models")) {
        if (!models->is_table()) return std::nullopt;
        for (const auto& [alias, node] : *models->as_table()) {
            const toml::table* table = node.as_table();
            KimiModel model;
            if (table == nullptr || !read_name_and_efforts(*table, model)) return std::nullopt;
            if (const toml::node* overrides = table->get("overrides")) {
                if (!overrides->is_table() || !read_name_and_efforts(*overrides->as_table(), model.overrides.emplace())) {
                    return std::nullopt;
                }
            }
            config.models.emplace(std::string(alias.str()), std::move(model));
        }
    }
    return config;
}

}  // namespace

void discover_kimi_models(DiscoveredRuntime& runtime, const std::string& kimi_code_home) {
    if (const std::optional<std::string> text = read_config_file(join_path(kimi_code_home, "config.toml"), runtime)) {
        if (const std::optional<KimiConfig> config = read_kimi_config(*text)) {
            std::size_t examined = 0;
            for (const auto& [alias, model] : config->models) {
                if (examined++ == kMaxKimiAliases) break;
                const KimiModelOverride* overrides = model.overrides ? &*model.overrides : nullptr;
                const std::optional<std::string>& name =
                    overrides != nullptr && overrides->display_name ? overrides->display_name : model.display_name;
                add_discovered_model(runtime, alias, name, kAliasSource, config->default_model == alias);
                const std::optional<std::vector<std::string>>& declared =
                    overrides != nullptr && overrides->support_efforts ? overrides->support_efforts
                                                                       : model.support_efforts;
                const std::optional<std::string> id = validate_model_id(alias);
                if (DiscoveredModel* stored = id ? find_model(runtime, *id) : nullptr) {
                    stored->supported_reasoning_efforts =
                        known_reasoning_efforts(declared ? *declared : std::vector<std::string>{});
                }
            }
            if (config->default_model && !config->models.contains(*config->default_model)) {
                runtime.warnings.emplace_back(diagnostic::kKimiDefaultAliasMissing);
            }
        } else {
            runtime.warnings.emplace_back(diagnostic::kKimiConfigInvalid);  // without the path
        }
    }
    runtime.warnings.emplace_back(diagnostic::kKimiAcpNote);
}

}  // namespace veltrane::discovery
