#include "discovery/dsh_models.hpp"

#include <map>
#include <optional>
#include <vector>

#include "discovery/config_file.hpp"
#include "discovery/config_yaml.hpp"
#include "discovery/diagnostics.hpp"
#include "discovery/model_list.hpp"
#include "discovery/search_path.hpp"

namespace veltrane::discovery {

namespace {

constexpr std::string_view kDefaultModelSource = "settings.yaml / agent-default-model";

struct DshModel {
    std::string id;
    std::optional<std::string> name;
};

struct DshSettings {
    std::optional<std::string> default_model;
    std::map<std::string, std::vector<DshModel>> providers;  // by name, byte order
};

// Reads the declared keys of one record mapping. A declared key given twice
// fails the record; keys it does not declare are ignored, repeated or not.
class RecordReader {
public:
    // `value` must be a mapping, or an empty value (read as an empty mapping).
    explicit RecordReader(const YamlNode& value)
        : node_(value), ok_(value.kind == YamlNode::Kind::mapping || value.is_empty_value()) {}

    const YamlNode* member(std::string_view key) {
        const YamlNode* found = nullptr;
        for (std::size_t i = 0; i < node_.keys.size(); ++i) {
            if (node_.keys[i] != key) continue;
            if (found != nullptr) ok_ = false;
            found = &node_.items[i];
        }
        return ok_ ? found : nullptr;
    }

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

private:
    const YamlNode& node_;
    bool ok_;
};

// Any scalar, as written.
std::optional<std::string> text_of(const YamlNode& value) {
    if (value.kind != YamlNode::Kind::scalar) return std::nullopt;
    return value.text;
}

bool is_mapping_or_empty(const YamlNode& value) {
    return value.kind == YamlNode::Kind::mapping || value.is_empty_value();
}

std::optional<std::vector<DshModel>> read_provider(const YamlNode& value) {
    RecordReader provider(value);
    std::vector<DshModel> models;
    if (const YamlNode* list = provider.member("models")) {
        if (list->kind != YamlNode::Kind::sequence && !list->is_empty_value()) return std::nullopt;
        for (const YamlNode& item : list->items) {
            RecordReader entry(item);
            DshModel model;
            const YamlNode* id = entry.member("id");
            const YamlNode* name = entry.member("name");
            if (!entry.ok() || id == nullptr) return std::nullopt;
            auto id_text = text_of(*id);
            if (!id_text) return std::nullopt;
            model.id = std::move(*id_text);
            if (name != nullptr && !name->is_null()) {
                model.name = text_of(*name);
                if (!model.name) return std::nullopt;
            }
            models.push_back(std::move(model));
        }
    }
    if (!provider.ok()) return std::nullopt;
    return models;
}

std::optional<DshSettings> read_dsh_settings(std::string_view text) {
    const std::optional<YamlNode> document = parse_yaml_document(text);
    if (!document) return std::nullopt;
    RecordReader settings_record(*document);
    DshSettings settings;
    if (const YamlNode* default_value = settings_record.member("agent-default-model");
        default_value != nullptr && !default_value->is_null()) {
        RecordReader default_record(*default_value);
        const YamlNode* model = default_record.member("model");
        if (!default_record.ok() || model == nullptr) return std::nullopt;
        settings.default_model = text_of(*model);
        if (!settings.default_model) return std::nullopt;
    }
    if (const YamlNode* harness = settings_record.member("llm-pi-ai")) {
        RecordReader harness_record(*harness);
        if (const YamlNode* providers = harness_record.member("providers")) {
            if (!is_mapping_or_empty(*providers)) return std::nullopt;
            // Provider names are map keys, not record keys: a repeated one keeps its later entry.
            for (std::size_t i = 0; i < providers->keys.size(); ++i) {
                auto models = read_provider(providers->items[i]);
                if (!models) return std::nullopt;
                settings.providers.insert_or_assign(providers->keys[i], std::move(*models));
            }
        }
        if (!harness_record.ok()) return std::nullopt;
    }
    if (!settings_record.ok()) return std::nullopt;
    return settings;
}

}  // namespace

void discover_dsh_models(DiscoveredRuntime& runtime, const std::string& dsh_home) {
    const std::string path = join_path(dsh_home, "settings.yaml");
    const std::optional<std::string> text = read_config_file(path, runtime);
    if (!text) return;
    if (uses_advanced_yaml(*text)) {
        runtime.warnings.emplace_back(diagnostic::kDshAdvancedYaml);
        return;
    }
    const std::optional<DshSettings> settings = read_dsh_settings(*text);
    if (!settings) {
        runtime.warnings.push_back(diagnostic_with_path(diagnostic::kYamlModelConfigInvalid, path));
        return;
    }
    if (settings->default_model) {
        add_discovered_model(runtime, *settings->default_model, std::nullopt, kDefaultModelSource, true);
    }
    std::size_t examined = 0;
    for (const auto& [name, models] : settings->providers) {
        if (examined++ == kMaxDshProviders) break;
        const std::optional<std::string> label = validate_model_id(name);
        const std::string source =
            diagnostic_with_detail(diagnostic::kDshProvider, label ? *label : diagnostic::kConfiguredProvider);
        for (std::size_t i = 0; i < models.size() && i < kMaxDshModelsPerProvider; ++i) {
            add_discovered_model(runtime, models[i].id, models[i].name, source, false);
        }
    }
    runtime.warnings.emplace_back(diagnostic::kDshExplicitModelsOnly);
}

}  // namespace veltrane::discovery
