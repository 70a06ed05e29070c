#include "discovery/model_list.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "discovery/diagnostics.hpp"

namespace veltrane::discovery {

namespace {

// Several model providers begin their secret keys with it; a key pasted where
// a model belongs must never be shown back as a model.
constexpr std::string_view kSecretKeyPrefix = "sk-";

bool is_model_id_byte(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_.:/@[]+").find(c) != std::string_view::npos;
}

// At most 100 characters and no control character.
bool is_usable_name(std::string_view name) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < name.size();) {
        if (core::is_control_scalar(core::next_utf8_scalar(name, i)) || ++count > kMaxModelNameChars) return false;
    }
    return true;
}

bool source_already_listed(std::string_view stored, std::string_view source) {
    for (std::size_t start = 0;;) {
        const std::size_t end = stored.find(kSourceSeparator, start);
        if (stored.substr(start, end - start) == source) return true;
        if (end == std::string_view::npos) return false;
        start = end + kSourceSeparator.size();
    }
}

}  // namespace

std::optional<std::string> validate_model_id(std::string_view text) {
    const std::string_view id = core::trim_unicode_whitespace(text);
    if (id.empty() || id.size() > kMaxModelIdBytes || id.starts_with(kSecretKeyPrefix)) return std::nullopt;
    if (!std::all_of(id.begin(), id.end(), is_model_id_byte)) return std::nullopt;
    return std::string(id);
}

DiscoveredModel* find_model(DiscoveredRuntime& runtime, std::string_view model_id) {
    const auto found = std::find_if(runtime.models.begin(), runtime.models.end(),
                                    [&](const DiscoveredModel& model) { return model.model_id == model_id; });
    return found == runtime.models.end() ? nullptr : &*found;
}

void add_discovered_model(DiscoveredRuntime& runtime, std::string_view model_id, std::optional<std::string_view> name,
                          std::string_view source, bool selected) {
    std::optional<std::string> id = validate_model_id(model_id);
    if (!id) return;
    const bool name_usable = name && is_usable_name(*name);
    if (DiscoveredModel* stored = find_model(runtime, *id)) {
        stored->selected = stored->selected || selected;
        if (stored->name == stored->model_id && name_usable) stored->name = std::string(*name);
        if (!source_already_listed(stored->source, source) &&
            stored->source.size() + source.size() < kMaxSourceBytes) {
            stored->source.append(kSourceSeparator).append(source);
        }
        return;
    }
    if (runtime.models.size() >= kMaxModels) {
        if (std::find(runtime.warnings.begin(), runtime.warnings.end(), diagnostic::kTooManyModels) ==
            runtime.warnings.end()) {
            runtime.warnings.emplace_back(diagnostic::kTooManyModels);
        }
        return;
    }
    DiscoveredModel model;
    model.name = name_usable ? std::string(*name) : *id;
    model.model_id = std::move(*id);
    model.source = std::string(source);
    model.selected = selected;
    runtime.models.push_back(std::move(model));
}

std::vector<std::string> known_reasoning_efforts(std::span<const std::string> declared) {
    std::vector<std::string> efforts;
    for (std::string_view word : kReasoningEfforts) {
        if (std::find(declared.begin(), declared.end(), word) != declared.end()) efforts.emplace_back(word);
    }
    return efforts;
}

}  // namespace veltrane::discovery
