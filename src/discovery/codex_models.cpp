/*
 * Turns config.toml and up to two catalog files into models of the runtime. The TOML text becomes
 * a CodexConfig, from which the selected model is worked out first and then listed along with the
 * models of the profiles. Catalogs come afterwards: the one the configuration names, then
 * models_cache.json, both through read_codex_catalog, which never marks an entry as selected. That
 * order matters, as reasoning efforts are only filled in where a model has none. An unusable
 * config.toml costs its own models and catalog, but the cache is still read.
 */
#include "discovery/codex_models.hpp"

#include <map>
#include <optional>
#include <vector>

#include "discovery/config_file.hpp"
#include "discovery/config_json.hpp"
#include "discovery/config_toml.hpp"
#include "discovery/diagnostics.hpp"
#include "discovery/model_list.hpp"
#include "discovery/search_path.hpp"

namespace veltrane::discovery {

namespace {

constexpr std::string_view kCodexConfigModelSource = "config.toml / model";

struct CodexProfile {
    std::optional<std::string> model;
    std::optional<std::string> model_catalog_json;
};

struct CodexConfig {
    std::optional<std::string> model;
    std::optional<std::string> profile;
    std::map<std::string, CodexProfile> profiles;  // byte order of names
    std::optional<std::string> model_catalog_json;
};

struct CodexModel {
    std::string slug;
    std::optional<std::string> display_name;
    std::optional<std::string> visibility;
    std::optional<std::vector<std::string>> efforts;  // the levels' `effort` words as written
};

std::optional<CodexConfig> read_codex_config(std::string_view text) {
    const std::optional<toml::table> document = parse_config_toml(text);
    if (!document) return std::nullopt;
    CodexConfig config;
    // An absent key counts as success and leaves its field empty; only a value that is no string
    // ends the reading.
    if (!read_toml_string(*document, "model", config.model) || !read_toml_string(*document, "profile", config.profile) ||
        !read_toml_string(*document, "model_catalog_json", config.model_catalog_json)) {
        return std::nullopt;
    }
    if (const toml::node* profiles = document->get("profiles")) {
        if (!profiles->is_table()) return std::nullopt;
        // Every profile is checked, also those past the ones examined.
        for (const auto& [name, node] : *profiles->as_table()) {
            const toml::table* table = node.as_table();
            CodexProfile profile;
            if (table == nullptr || !read_toml_string(*table, "model", profile.model) ||
                !read_toml_string(*table, "model_catalog_json", profile.model_catalog_json)) {
                return std::nullopt;
            }
            config.profiles.emplace(std::string(name.str()), std::move(profile));
        }
    }
    return config;
}

// The entries of a catalog file, at most the first 257; every entry of the
// file is checked, so a bad one past them still makes the file unusable.
std::optional<std::vector<CodexModel>> read_catalog_entries(std::string_view text) {
    const std::optional<core::Json> document = parse_config_json(text);
    if (!document) return std::nullopt;
    StrictObject catalog(*document);
    const core::Json* models = catalog.required_array("models");
    // Past this check `models` is not null: a missing, repeated or mistyped key has failed the
    // record.
    if (!catalog.ok()) return std::nullopt;

    std::vector<CodexModel> entries;
    for (const core::Json& item : *models) {
        StrictObject entry(item);
        CodexModel model;
        // The empty string only fills the field until the ok() check below drops the file; a slug
        // written as "" passes here.
        model.slug = entry.required_string("slug").value_or("");
        model.display_name = entry.optional_string("display_name", NullIs::absent);
        // Unlike `display_name`, a null here fails the entry and with it the file.
        model.visibility = entry.optional_string("visibility");
        if (const core::Json* levels = entry.optional_array("supported_reasoning_levels")) {
            // Set even for an empty list, so that declaring no levels differs from leaving the key
            // out.
            model.efforts.emplace();
            for (const core::Json& level_value : *levels) {
                StrictObject level(level_value);
                std::optional<std::string> effort = level.required_string("effort");
                // Each level has its own flag; without this a bad one would go unnoticed.
                if (!level.ok()) entry.fail();
                if (effort) model.efforts->push_back(std::move(*effort));
            }
        }
        if (!entry.ok()) return std::nullopt;
        if (entries.size() < kMaxCatalogEntries) entries.push_back(std::move(model));
    }
    return entries;
}

}  // namespace

void read_codex_catalog(const std::string& path, std::string_view source, DiscoveredRuntime& runtime) {
    const std::optional<std::string> text = read_config_file(path, runtime);
    if (!text) return;
    const std::optional<std::vector<CodexModel>> entries = read_catalog_entries(*text);
    if (!entries) {
        runtime.warnings.push_back(diagnostic_with_path(diagnostic::kJsonModelConfigInvalid, path));
        return;
    }
    for (const CodexModel& entry : *entries) {
        // Hidden entries are dropped only here, so they have used up places under the limit. A
        // missing visibility does not equal "hide".
        if (entry.visibility == "hide") continue;
        add_discovered_model(runtime, entry.slug, entry.display_name, source, false);
        if (!entry.efforts) continue;
        const std::optional<std::string> id = validate_model_id(entry.slug);
        DiscoveredModel* model = id ? find_model(runtime, *id) : nullptr;
        if (model != nullptr && !model->supported_reasoning_efforts) {
            model->supported_reasoning_efforts = known_reasoning_efforts(*entry.efforts);
        }
    }
}

void discover_codex_models(DiscoveredRuntime& runtime, const std::string& codex_home) {
    const std::string config_path = join_path(codex_home, "config.toml");
    std::optional<CodexConfig> config;
    if (const std::optional<std::string> text = read_config_file(config_path, runtime)) {
        config = read_codex_config(*text);
        if (!config) runtime.warnings.push_back(diagnostic_with_path(diagnostic::kTomlModelConfigInvalid, config_path));
    }

    if (config) {
        const CodexProfile* current = nullptr;
        // A name without a table leaves `current` null while `profile` is set, which is how the
        // missing profile is told further down.
        if (config->profile) {
            const auto found = config->profiles.find(*config->profile);
            if (found != config->profiles.end()) current = &found->second;
        }

        std::optional<std::string> chosen;
        // The profile's own model goes before the top-level one. With `model` "a" and the current
        // profile's model "b", "b" is chosen and "a" is listed below unmarked; if that profile
        // names no model, "a" is chosen.
        if (current != nullptr && current->model) {
            chosen = current->model;
            add_discovered_model(runtime, *chosen, std::nullopt, diagnostic::kCodexCurrentProfile, true);
        } else if (config->model) {
            chosen = config->model;
            add_discovered_model(runtime, *chosen, std::nullopt, kCodexConfigModelSource, true);
        }
        if (config->model) {
            add_discovered_model(runtime, *config->model, std::nullopt, kCodexConfigModelSource, config->model == chosen);
        }

        std::size_t examined = 0;
        for (const auto& [name, profile] : config->profiles) {
            // Lets 128 profiles through, those without a model included, and stops at the 129th.
            // The current profile was found by name above, so it decides the model even when it
            // lies past them.
            if (examined++ == kMaxCodexProfiles) break;
            if (!profile.model) continue;
            // A name that fails validation is not shown; a fixed label takes its place.
            const std::optional<std::string> detail = validate_model_id(name);
            const std::string source = diagnostic_with_detail(diagnostic::kCodexProfileModel,
                                                              detail ? *detail : diagnostic::kConfiguredProfile);
            const bool selected = config->profile == name && chosen && profile.model == chosen;
            add_discovered_model(runtime, *profile.model, std::nullopt, source, selected);
        }
        if (config->profiles.size() > kMaxCodexProfiles) runtime.warnings.emplace_back(diagnostic::kTooManyProfiles);

        if (config->profile && current == nullptr) {
            runtime.warnings.emplace_back(diagnostic::kCodexProfileMissing);
            // The top-level model was marked above as if no profile were named; this takes the
            // mark back. It has to run after those additions, and it clears every model already in
            // the runtime.
            for (DiscoveredModel& model : runtime.models) model.selected = false;
        }

        const std::optional<std::string>& catalog =
            current != nullptr && current->model_catalog_json ? current->model_catalog_json : config->model_catalog_json;
        if (catalog) read_codex_catalog(join_path(codex_home, *catalog), diagnostic::kLocalModelCatalog, runtime);
    }

    read_codex_catalog(join_path(codex_home, "models_cache.json"), diagnostic::kCodexModelCache, runtime);
    runtime.warnings.emplace_back(diagnostic::kCodexUserConfigOnly);
}

}  // namespace veltrane::discovery
