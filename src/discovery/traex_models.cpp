/*
 * Fills a runtime with the models of a single provider, from the user configuration, its profile
 * files and then either the tool's own list or cached ones. The provider is settled first, because
 * its name goes into cache paths and command arguments and later sources are filtered by it. The
 * parsers return nothing for a malformed document, and their callers turn that into a warning and
 * usually go on to the next source. Configured models must be recorded before listed ones: a
 * listed model looks for an entry already stored under its display name and takes over that
 * entry's source and selection.
 */
#include "discovery/traex_models.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/text.hpp"
#include "discovery/config_file.hpp"
#include "discovery/config_json.hpp"
#include "discovery/config_toml.hpp"
#include "discovery/diagnostics.hpp"
#include "discovery/model_list.hpp"
#include "discovery/model_listing.hpp"
#include "discovery/search_path.hpp"

namespace veltrane::discovery {

namespace {

constexpr std::string_view kDefaultProvider = "trae";
constexpr std::string_view kTraexConfigModelSource = "traecli.toml / model";
constexpr std::string_view kProfileSuffix = ".traecli.toml";
// One file more than are read, so that a home with too many is noticed.
constexpr std::size_t kProfileFilesCollected = 129;
constexpr std::size_t kProfileFilesRead = 128;
// One more than a runtime can hold.
constexpr std::size_t kRecordsLookedAt = kMaxModels + 1;

// The keys used from traecli.toml and from each profile file, which are read by the same function.
// An absent model_provider means the default in the former and the current provider in the latter.
struct TraexConfig {
    std::optional<std::string> model;
    std::optional<std::string> model_provider;
    bool legacy = false;  // has the older `profile` or `profiles` keys, whatever their value
};

// One element of the list the tool prints. An absent provider is taken as the provider that was
// asked for.
struct ListedModel {
    std::string name;
    std::optional<std::string> provider;
    std::optional<std::string> config_name;
};

// One record of a cache file; slug plays the part that name plays in the tool's list.
struct CachedModel {
    std::string slug;
    std::optional<std::string> visibility;
    std::optional<std::string> config_name;
    std::optional<bool> supported_in_api;
    std::optional<std::string> model_provider_id;
};

// A cache whose path contains the provider may leave the provider out of its records. The shared
// cache may not, since nothing else would tell whose model a record is.
struct CacheFile {
    std::string path;
    bool accepts_records_without_provider;
};

// Nothing is returned both when read_config_file gives no text and when the text is unusable; only
// the second case is warned about here. A caller that must tell a missing file from a bad one has
// to check the path itself.
std::optional<TraexConfig> read_traex_config(const std::string& path, DiscoveredRuntime& runtime) {
    const std::optional<std::string> text = read_config_file(path, runtime);
    if (!text) return std::nullopt;
    TraexConfig config;
    const std::optional<toml::table> document = parse_config_toml(*text);
    if (!document || !read_toml_string(*document, "model", config.model) ||
        !read_toml_string(*document, "model_provider", config.model_provider)) {
        runtime.warnings.push_back(diagnostic_with_path(diagnostic::kTraexTomlInvalid, path));
        return std::nullopt;
    }
    config.legacy = document->contains("profile") || document->contains("profiles");
    return config;
}

// Every element is checked, so a bad one past those looked at still makes
// the list invalid.
std::optional<std::vector<ListedModel>> read_model_list(std::string_view text) {
    const std::optional<core::Json> document = parse_config_json(text);
    if (!document || !document->is_array()) return std::nullopt;
    std::vector<ListedModel> models;
    for (const core::Json& element : *document) {
        StrictObject object(element);
        ListedModel model{object.required_string("name").value_or(""),
                          object.optional_string("provider", NullIs::absent),
                          object.optional_string("config_name", NullIs::absent)};
        if (!object.ok()) return std::nullopt;
        if (models.size() < kRecordsLookedAt) models.push_back(std::move(model));
    }
    return models;
}

// The records sit under "models" in an object, not in a bare array as in the tool's list. One
// malformed record rejects the whole file, even when it lies beyond the number of records kept.
std::optional<std::vector<CachedModel>> read_model_cache(std::string_view text) {
    const std::optional<core::Json> document = parse_config_json(text);
    if (!document) return std::nullopt;
    StrictObject cache(*document);
    const core::Json* records = cache.required_array("models");
    if (!cache.ok()) return std::nullopt;
    std::vector<CachedModel> models;
    for (const core::Json& element : *records) {
        StrictObject object(element);
        CachedModel model{object.required_string("slug").value_or(""),
                          object.optional_string("visibility", NullIs::absent),
                          object.optional_string("config_name", NullIs::absent),
                          object.optional_boolean("supported_in_api", NullIs::absent),
                          object.optional_string("model_provider_id", NullIs::absent)};
        if (!object.ok()) return std::nullopt;
        if (models.size() < kRecordsLookedAt) models.push_back(std::move(model));
    }
    return models;
}

// The suffix begins with a dot, so traecli.toml itself is not taken for a profile.
bool is_profile_file_name(std::string_view name) {
    return name.size() >= kProfileSuffix.size() && name.ends_with(kProfileSuffix) && core::is_valid_utf8(name);
}

// The names of at most `limit` profile files of the home, in listing order;
// nothing when the home cannot be listed.
std::optional<std::vector<std::string>> collect_traecli_profile_files(const std::string& trae_home, std::size_t limit) {
    DIR* listing = ::opendir(trae_home.c_str());  // close-on-exec
    if (listing == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (names.size() < limit) {
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;
        if (is_profile_file_name(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return names;
}

void add_profile_models(DiscoveredRuntime& runtime, const std::string& trae_home, const std::string& provider) {
    std::optional<std::vector<std::string>> names = collect_traecli_profile_files(trae_home, kProfileFilesCollected);
    if (!names) return;
    std::sort(names->begin(), names->end());
    // Reaching 129 names shows that there are more than 128; the last in byte order is then
    // dropped. With exactly 128, all are read and no warning is given. Which names were collected
    // from a larger home depends on listing order, as sorting comes afterwards.
    if (names->size() == kProfileFilesCollected) runtime.warnings.emplace_back(diagnostic::kTraexTooManyProfiles);
    if (names->size() > kProfileFilesRead) names->resize(kProfileFilesRead);

    for (const std::string& file_name : *names) {
        const std::optional<std::string> profile =
            validate_provider_name(std::string_view(file_name).substr(0, file_name.size() - kProfileSuffix.size()));
        if (!profile) continue;
        const std::optional<TraexConfig> config = read_traex_config(join_path(trae_home, file_name), runtime);
        if (!config) continue;
        // The order of the cases matters: older keys rule a file out before its provider or model
        // is considered. A profile that names no provider counts as belonging to the current one,
        // and one without a model adds nothing.
        if (config->legacy) {
            runtime.warnings.push_back(diagnostic_with_detail(diagnostic::kTraexLegacyProfile, *profile));
        } else if (config->model_provider && *config->model_provider != provider) {
            runtime.warnings.push_back(diagnostic_with_detail(diagnostic::kTraexProfileOtherProvider, *profile));
        } else if (config->model) {
            // A profile's model is only a candidate, so it is never marked as selected here.
            add_discovered_model(runtime, *config->model, std::nullopt,
                                 diagnostic_with_detail(diagnostic::kTraexProfileCandidate, *profile), false);
        }
    }
}

// The tool's own list; false when it could not be had or was not a list,
// so that the caches are tried.
bool add_tool_listed_models(DiscoveredRuntime& runtime, const std::string& trae_home, const std::string& provider) {
    const auto output = run_model_listing(traex_model_listing_command(runtime.probe.path, trae_home, provider));
    if (!output) {
        runtime.warnings.push_back(diagnostic_with_detail(
            diagnostic::kTryingLocalCache, listing_failure_code(diagnostic::kTraexQueryPrefix, output.error())));
        return false;
    }
    const std::optional<std::vector<ListedModel>> models = read_model_list(*output);
    if (!models) {
        runtime.warnings.emplace_back(diagnostic::kTraexModelListInvalid);
        return false;
    }
    const std::string source = core::fill("traex models --json / {}", {provider});
    for (const ListedModel& model : *models) {
        // The command already asked for one provider, so only an element that names a different
        // one is left out.
        if (model.provider && *model.provider != provider) continue;
        add_listed_model(runtime, model.name, model.config_name, source);
    }
    // This looks at the list as printed, before the provider filter, so a list holding only other
    // providers' models gives no warning. Both cases return true, and the caches stay unread.
    if (models->empty()) runtime.warnings.emplace_back(diagnostic::kTraexEmptyModelList);
    return true;
}

void add_cached_models(DiscoveredRuntime& runtime, const std::string& trae_home, const std::string& provider) {
    const std::array<CacheFile, 3> caches = {{
        {join_path(trae_home, "model-provider/" + provider + "/models_cache.json"), true},
        {join_path(trae_home, "cli/model-catalog/" + provider + "/models_cache.json"), true},
        {join_path(trae_home, "cli/models_cache.json"), false},
    }};
    const std::string source = diagnostic_with_detail(diagnostic::kTraexModelCache, provider);
    // The caches are tried in this order until one yields a model. A file that is absent,
    // malformed or has no usable record lets the next one have its turn.
    for (const CacheFile& cache : caches) {
        const std::optional<std::string> text = read_config_file(cache.path, runtime);
        if (!text) continue;
        const std::optional<std::vector<CachedModel>> records = read_model_cache(*text);
        if (!records) {
            runtime.warnings.push_back(diagnostic_with_path(diagnostic::kJsonModelConfigInvalid, cache.path));
            continue;
        }
        bool fruitful = false;
        for (const CachedModel& record : *records) {
            const bool provider_matches = record.model_provider_id ? *record.model_provider_id == provider
                                                                   : cache.accepts_records_without_provider;
            // An absent optional equals neither "hide" nor false, so only an explicit value
            // excludes a record.
            if (!provider_matches || record.visibility == "hide" || record.supported_in_api == false) continue;
            // A model that is already recorded counts as well, because add_listed_model reports
            // that an id was found, not that an entry is new.
            if (add_listed_model(runtime, record.slug, record.config_name, source)) fruitful = true;
        }
        if (fruitful) return;
    }
}

// Any failure of stat reads as absent, including a link whose target is gone.
bool path_exists(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

std::optional<std::string> validate_provider_name(std::string_view text) {
    std::optional<std::string> name = validate_model_id(text);
    // Both names would pass the character test below, yet ".." as a provider would turn
    // model-provider/../models_cache.json into a path outside the provider's directory.
    if (!name || *name == "." || *name == "..") return std::nullopt;
    const bool allowed = std::all_of(name->begin(), name->end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
    if (!allowed) return std::nullopt;
    return name;
}

core::SpawnOptions traex_model_listing_command(const std::string& executable, const std::string& trae_home,
                                               const std::string& provider) {
    core::SpawnOptions command;
    command.program = executable;
    // A TOML string: a valid provider name holds no quotation mark.
    command.args = {"models", "--json", "-c", "model_provider=\"" + provider + "\""};
    command.working_directory = trae_home;
    command.set_env("TRAE_HOME", trae_home);
    // The executable may be a script whose interpreter is found through PATH.
    set_command_path(command, extended_search_path());
    // A tool that tries to read input meets end of file instead of waiting. Only standard output
    // is piped back, so error text cannot mix with the JSON.
    command.stdin_mode = core::Stdio::null_device;
    command.stdout_mode = core::Stdio::pipe;
    command.stderr_mode = core::Stdio::null_device;
    return command;
}

// Example: the configuration recorded "Fast" as the selected model, and the list has the name
// "Fast" with config_name "fast-v2". The id becomes "fast-v2", the old entry is removed and added
// again under that id, still selected and with its old source; then the list's source is added and
// "Fast" becomes an alias.
bool add_listed_model(DiscoveredRuntime& runtime, std::string_view name, std::optional<std::string_view> config_name,
                      std::string_view source) {
    const std::string_view trimmed = core::trim_unicode_whitespace(name);
    if (trimmed.empty()) return false;
    std::optional<std::string> id;
    if (config_name) id = validate_model_id(*config_name);
    // A config_name that is absent or not a valid id falls back to the trimmed name; the model is
    // given up only if that fails too.
    if (!id) id = validate_model_id(trimmed);
    if (!id) return false;

    // A model recorded under the name the tool shows (a configuration that
    // named it so) moves to its configuration id, keeping its source and
    // whether it is selected.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < runtime.models.size(); ++i) {
        if (runtime.models[i].model_id == *id || runtime.models[i].model_id == trimmed) found.push_back(i);
    }
    // Going from the highest index down keeps the lower ones in found correct after each erase. An
    // entry that already has the final id stays where it is.
    for (auto at = found.rbegin(); at != found.rend(); ++at) {
        if (runtime.models[*at].model_id == *id) continue;
        // Moved out before the erase destroys the element, because its source and selection are
        // needed for the new entry.
        const DiscoveredModel moved = std::move(runtime.models[*at]);
        runtime.models.erase(runtime.models.begin() + static_cast<std::ptrdiff_t>(*at));
        add_discovered_model(runtime, *id, trimmed, moved.source, moved.selected);
    }

    add_discovered_model(runtime, *id, trimmed, source, false);
    if (DiscoveredModel* model = find_model(runtime, *id)) {
        const std::optional<std::string> alias = validate_model_id(trimmed);
        if (alias && *alias != *id && std::find(model->aliases.begin(), model->aliases.end(), *alias) == model->aliases.end()) {
            model->aliases.push_back(*alias);
        }
    }
    // True means that an id could be derived. It does not promise a stored entry, which is why the
    // result of find_model is tested above.
    return true;
}

void discover_traex_models(DiscoveredRuntime& runtime, const std::string& trae_home) {
    // Stage 1: the user configuration. A missing one means the defaults; one
    // that exists but cannot be used stops here after its own warning.
    const std::string config_path = join_path(trae_home, "traecli.toml");
    const std::optional<TraexConfig> read = read_traex_config(config_path, runtime);
    // Nothing read and no file there means the defaults apply; nothing read although the file
    // exists means it is unusable. In the second case the empty config adds no model, and the
    // function returns after stage 2.
    const bool usable = read.has_value() || !path_exists(config_path);
    const TraexConfig config = read.value_or(TraexConfig{});
    if (config.legacy) runtime.warnings.emplace_back(diagnostic::kTraexLegacyProfiles);

    // Stage 2: the provider and the configured model.
    const std::optional<std::string> provider =
        validate_provider_name(config.model_provider ? std::string_view(*config.model_provider) : kDefaultProvider);
    if (!provider) runtime.warnings.emplace_back(diagnostic::kTraexProviderUnrecognized);
    if (config.model) {
        // The configured model is recorded even when the provider is rejected, but it is marked as
        // selected only with a valid provider and no older profile keys.
        add_discovered_model(runtime, *config.model, std::nullopt, kTraexConfigModelSource, provider && !config.legacy);
    }
    // An unrecognised provider never becomes part of a path or an argument.
    if (!provider || !usable) return;

    // Stage 3: the profile files of this provider.
    add_profile_models(runtime, trae_home, *provider);

    // Stages 4 and 5: the tool's own list, else its caches. A valid list,
    // even an empty one, is the answer.
    const ProbeResult& probe = runtime.probe;
    // The tests run from left to right, so the tool is started only when it was found, its path is
    // known and no older profile keys exist. Failing any of them leads to the caches, just as a
    // failed listing does.
    const bool listed = probe.found && !probe.path.empty() && !config.legacy &&
                        add_tool_listed_models(runtime, trae_home, *provider);
    if (!listed) add_cached_models(runtime, trae_home, *provider);

    // Stage 6.
    if (probe.found || !runtime.models.empty()) runtime.warnings.emplace_back(diagnostic::kTraexUserConfigNote);
}

}  // namespace veltrane::discovery
