// The model list of one runtime under construction: which identifiers are
// accepted, how a model found in several places is merged into one, and the
// reasoning-effort words a tool may declare. Every tool's rules add models
// only through here, so the limits hold whatever a file says.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/report.hpp"

namespace veltrane::discovery {

inline constexpr std::size_t kMaxModels = 256;
inline constexpr std::size_t kMaxModelIdBytes = 200;
inline constexpr std::size_t kMaxModelNameChars = 100;
// A source is appended only while the stored text plus the new one stay under this.
inline constexpr std::size_t kMaxSourceBytes = 600;
inline constexpr std::string_view kSourceSeparator = " \u00b7 ";

// The identifier without Unicode white space at its ends, when it is 1 to 200
// bytes of ASCII letters, digits and "-_.:/@[]+" and does not look like a
// secret API key ("sk-..."); otherwise nothing.
std::optional<std::string> validate_model_id(std::string_view text);

// Adds a model, or merges into the stored one with the same identifier:
// `selected` is ORed, a name replaces only a stored name equal to the
// identifier, a new source is appended once and only while the joined text
// stays under 600 bytes. An identifier that fails validate_model_id is dropped
// silently; a new model beyond the 256th is dropped with one too_many_models.
void add_discovered_model(DiscoveredRuntime& runtime, std::string_view model_id, std::optional<std::string_view> name,
                          std::string_view source, bool selected);

// The stored model with exactly this identifier, if any.
DiscoveredModel* find_model(DiscoveredRuntime& runtime, std::string_view model_id);

// The reasoning-effort vocabulary, in its order.
inline constexpr std::string_view kReasoningEfforts[] = {"none", "minimal", "low", "medium",
                                                         "high", "xhigh",   "max", "ultra"};

// The words of `declared` that belong to the vocabulary (matched exactly),
// each once, in vocabulary order.
std::vector<std::string> known_reasoning_efforts(std::span<const std::string> declared);

}  // namespace veltrane::discovery
