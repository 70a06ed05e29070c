/*
 * Gathers Pi's models into one DiscoveredRuntime in three steps run in order by query_pi_models:
 * settings.json, models.json, then the table printed by the executable. The id found in the first
 * step is handed to the second, so that the matching catalog entry can be marked as selected. A
 * step that fails leaves a warning or nothing in the runtime and does not stop the next one. The
 * listing step relies on runtime.probe, which must be filled before the call. Ids from all three
 * sources pass through join_provider_model_id.
 */
#include "discovery/pi_models.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "core/text.hpp"
#include "discovery/config_file.hpp"
#include "discovery/config_json.hpp"
#include "discovery/diagnostics.hpp"
#include "discovery/model_list.hpp"
#include "discovery/model_listing.hpp"
#include "discovery/search_path.hpp"

namespace veltrane::discovery {

namespace {

constexpr std::string_view kSettingsSource = "settings.json";
constexpr std::string_view kCatalogSource = "models.json";
// Tags each model read from the table, while kListingConfigSource is recorded once for the whole
// listing when its header was recognized.
constexpr std::string_view kListingSource = "pi --list-models";
constexpr std::string_view kListingConfigSource = "pi --offline --no-extensions --list-models";
// The positions matter as well as the words: read_pi_model_list takes columns 0 and 1 for the id
// and checks that columns 4 and 5 hold yes or no.
constexpr std::array<std::string_view, 6> kHeader = {"provider", "model", "context", "max-out", "thinking", "images"};

// An empty field means the file did not set it, which is a valid state; a file of the wrong shape
// yields no PiSettings at all.
struct PiSettings {
    std::optional<std::string> default_provider;
    std::optional<std::string> default_model;
};

struct PiCatalogModel {
    std::string id;
    std::optional<std::string> name;
};

// Providers by name in byte order (the JSON object's own order), each with its models in file order.
using PiCatalog = std::vector<std::pair<std::string, std::vector<PiCatalogModel>>>;

std::optional<PiSettings> read_pi_settings(std::string_view text) {
    const std::optional<core::Json> document = parse_config_json(text);
    if (!document) return std::nullopt;
    StrictObject object(*document);
    PiSettings settings{object.optional_string("defaultProvider", NullIs::absent),
                        object.optional_string("defaultModel", NullIs::absent)};
    // Checked after both reads, so one malformed field rejects the whole file instead of leaving
    // half a default.
    if (!object.ok()) return std::nullopt;
    return settings;
}

// Gives nothing for a malformed file but an empty catalog when "providers" is absent, so only the
// first case earns a warning. One malformed provider or model rejects everything; no partial
// catalog is returned.
std::optional<PiCatalog> read_pi_catalog(std::string_view text) {
    constexpr std::string_view kProvidersPath[] = {"providers"};
    const std::optional<core::Json> document = parse_config_json(text, kProvidersPath);
    if (!document) return std::nullopt;
    StrictObject catalog_object(*document);
    const core::Json* providers = catalog_object.optional_object("providers");
    if (!catalog_object.ok()) return std::nullopt;

    PiCatalog catalog;
    if (providers == nullptr) return catalog;
    for (const auto& [provider_name, provider_value] : providers->items()) {
        StrictObject provider(provider_value);
        const core::Json* models = provider.optional_array("models");
        if (!provider.ok()) return std::nullopt;
        // The reference stays valid through the inner loop because the catalog grows again only in
        // the next round. A provider without models keeps an empty entry, which adds nothing
        // later.
        auto& entry = catalog.emplace_back(provider_name, std::vector<PiCatalogModel>{});
        if (models == nullptr) continue;
        for (const core::Json& model_value : *models) {
            StrictObject model(model_value);
            PiCatalogModel read{model.required_string("id").value_or(""), model.optional_string("name", NullIs::absent)};
            // Must come before the entry is kept, as value_or above would let an empty id stand in
            // for a missing one.
            if (!model.ok()) return std::nullopt;
            entry.second.push_back(std::move(read));
        }
    }
    return catalog;
}

// The words of `line`, separated by runs of Unicode white space.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t word_start = std::string_view::npos;
    for (std::size_t i = 0; i < line.size();) {
        // next_utf8_scalar moves i past the scalar, so its first byte is remembered here. For "a
        // b", the blank at 1 closes the word [0, 1), the blank at 2 finds no open word, and "b"
        // opens at 3 and is pushed after the loop. The words are views into `line` and must not
        // outlive its text.
        const std::size_t at = i;
        const bool blank = core::is_unicode_whitespace(core::next_utf8_scalar(line, i));
        if (blank && word_start != std::string_view::npos) {
            words.push_back(line.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
        } else if (!blank && word_start == std::string_view::npos) {
            word_start = at;
        }
    }
    if (word_start != std::string_view::npos) words.push_back(line.substr(word_start));
    return words;
}

// Lines at line feeds, a carriage return before a line feed dropped; a last
// line without a line feed counts.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool terminated = end != std::string_view::npos;
        // Makes start pass the end of the text below, which ends the loop. "a\r\nb\r" gives "a"
        // and "b\r": the last carriage return stays because no line feed follows it.
        if (!terminated) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (terminated && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool is_yes_or_no(std::string_view word) { return word == "yes" || word == "no"; }

std::string temporary_directory() {
    const char* configured = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return configured != nullptr && *configured != '\0' ? configured : "/tmp";
}

// The default model's id, when settings.json names a usable one.
std::optional<std::string> add_default_model(const std::string& pi_agent_dir, DiscoveredRuntime& runtime) {
    const std::string path = join_path(pi_agent_dir, "settings.json");
    const std::optional<std::string> text = read_config_file(path, runtime);
    if (!text) return std::nullopt;
    const std::optional<PiSettings> settings = read_pi_settings(*text);
    if (!settings) {
        runtime.warnings.push_back(diagnostic_with_path(diagnostic::kJsonModelConfigInvalid, path));
        return std::nullopt;
    }
    // A default needs both halves; with only one set, nothing is added and no warning is given.
    if (!settings->default_provider || !settings->default_model) return std::nullopt;
    std::optional<std::string> id = join_provider_model_id(*settings->default_provider, *settings->default_model);
    if (id) add_discovered_model(runtime, *id, std::nullopt, kSettingsSource, true);
    return id;
}

void add_catalog_models(const std::string& pi_agent_dir, const std::optional<std::string>& default_id,
                        DiscoveredRuntime& runtime) {
    const std::string path = join_path(pi_agent_dir, "models.json");
    const std::optional<std::string> text = read_config_file(path, runtime);
    if (!text) return;
    const std::optional<PiCatalog> catalog = read_pi_catalog(*text);
    if (!catalog) {
        runtime.warnings.push_back(diagnostic_with_path(diagnostic::kJsonModelConfigInvalid, path));
        return;
    }
    for (const auto& [provider, models] : *catalog) {
        for (const PiCatalogModel& model : models) {
            const std::optional<std::string> id = join_provider_model_id(provider, model.id);
            // A single unusable id is skipped silently, unlike a malformed file, which loses all
            // its models.
            if (!id) continue;
            // Compares two optionals: `id` is set here, so an absent default matches no model.
            add_discovered_model(runtime, *id, model.name, kCatalogSource, default_id == id);
        }
    }
}

bool is_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!core::is_unicode_whitespace(core::next_utf8_scalar(text, i))) return false;
    }
    return true;
}

void add_listed_models(const std::string& pi_agent_dir, DiscoveredRuntime& runtime) {
    const ProbeResult& probe = runtime.probe;
    // Without a cleanly probed executable the listing is skipped, and no warning is added here.
    if (!probe.found || probe.error || probe.path.empty()) return;
    std::string error_output;
    auto output = run_model_listing(pi_model_listing_command(probe.path, pi_agent_dir), &error_output);
    // Pi prints everything on standard error when its standard input is no
    // terminal: its table is read there when standard output stayed blank,
    // as the version probe reads a version.
    if (output && is_blank(*output) && !is_blank(error_output)) {
        // run_model_listing checks only standard output for UTF-8, so the error text has to be
        // checked before it takes that place. When both streams are blank, the blank output goes
        // on and ends as an unrecognized list.
        if (core::is_valid_utf8(error_output)) {
            output = std::move(error_output);
        } else {
            output = std::unexpected(ListingFailure::invalid_utf8);
        }
    }
    if (!output) {
        runtime.warnings.push_back(listing_failure_code(diagnostic::kPiQueryPrefix, output.error()));
        return;
    }
    // A false result means no model was added, since the header is required before the first row.
    if (!read_pi_model_list(*output, runtime)) {
        runtime.warnings.emplace_back(diagnostic::kPiModelListUnrecognized);
        return;
    }
    runtime.config_sources.emplace_back(kListingConfigSource);
}

}  // namespace

// The slash is barred only from the provider so that the first '/' always ends it: "a" with "b/c"
// gives "a/b/c", while "a/b" with "c" would give the same id and is refused.
std::optional<std::string> join_provider_model_id(std::string_view provider, std::string_view model) {
    const std::optional<std::string> provider_part = validate_model_id(provider);
    const std::optional<std::string> model_part = validate_model_id(model);
    if (!provider_part || !model_part || provider_part->find('/') != std::string::npos) return std::nullopt;
    return *provider_part + "/" + *model_part;
}

bool is_pi_model_list_header(std::span<const std::string_view> words) {
    // The size is compared first, which keeps std::equal from reading past the end of kHeader.
    return words.size() == kHeader.size() && std::equal(words.begin(), words.end(), kHeader.begin());
}

core::SpawnOptions pi_model_listing_command(const std::string& executable, const std::string& pi_agent_dir) {
    core::SpawnOptions command;
    command.program = executable;
    command.args = {"--offline", "--no-extensions", "--list-models"};
    command.working_directory = temporary_directory();
    command.set_env("PI_CODING_AGENT_DIR", pi_agent_dir);
    command.set_env("PI_OFFLINE", "1");
    core::use_agent_environment(command, extended_search_path());  // NO_COLOR=1 and PATH
    // The child cannot wait for input from the caller's terminal.
    command.stdin_mode = core::Stdio::null_device;
    command.stdout_mode = core::Stdio::pipe;
    command.stderr_mode = core::Stdio::pipe;  // read too: see add_listed_models
    return command;
}

bool read_pi_model_list(std::string_view output, DiscoveredRuntime& runtime) {
    const std::vector<std::string_view> lines = split_lines(output);
    bool header_seen = false;
    for (const std::string_view line : lines) {
        const std::vector<std::string_view> words = split_words(line);
        if (words.empty()) continue;
        if (!header_seen) {
            if (!is_pi_model_list_header(words)) return false;
            header_seen = true;
            continue;
        }
        // Rows that do not fit are skipped without failing the listing; the size test comes first
        // so that words[4] and words[5] exist. "p m 200K 64K yes no" adds "p/m", while a repeated
        // header is dropped because "thinking" is neither yes nor no.
        if (words.size() != kHeader.size() || !is_yes_or_no(words[4]) || !is_yes_or_no(words[5])) continue;
        if (const std::optional<std::string> id = join_provider_model_id(words[0], words[1])) {
            add_discovered_model(runtime, *id, std::nullopt, kListingSource, false);
        }
    }
    // Still false when the output held nothing but blank lines.
    return header_seen;
}

void query_pi_models(const std::string& pi_agent_dir, DiscoveredRuntime& runtime) {
    const std::optional<std::string> default_id = add_default_model(pi_agent_dir, runtime);
    add_catalog_models(pi_agent_dir, default_id, runtime);
    add_listed_models(pi_agent_dir, runtime);
    runtime.warnings.emplace_back(diagnostic::kPiModelNote);
}

}  // namespace veltrane::discovery
