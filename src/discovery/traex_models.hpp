// TraeX's models, narrowed to the one model provider that traecli.toml
// names (`trae` when it names none): the model of traecli.toml, the model
// of each per-profile file "<profile>.traecli.toml", the list the executable
// prints for `models --json`, and, when that list cannot be had, the model
// caches TraeX keeps in its home.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/process/child_process.hpp"
#include "discovery/report.hpp"

namespace veltrane::discovery {

void discover_traex_models(DiscoveredRuntime& runtime, const std::string& trae_home);

// A provider or profile name: a valid model id (trimmed) that is not "." or
// ".." and holds only ASCII letters, digits, '-', '_' and '.', so that it can
// name a directory and stand in a TOML string.
std::optional<std::string> validate_provider_name(std::string_view text);

// `models --json -c model_provider="<provider>"` in the TraeX home, with
// TRAE_HOME and the extended search path.
core::SpawnOptions traex_model_listing_command(const std::string& executable, const std::string& trae_home,
                                               const std::string& provider);

// Adds one model of the tool's list or of a cache under its configuration
// name when that is a valid id (else its trimmed name), with the name as its
// display name and, when it is another valid id, as an alias; a model the
// configuration had recorded under that display name moves to the id.
// False when neither gives an id.
bool add_listed_model(DiscoveredRuntime& runtime, std::string_view name, std::optional<std::string_view> config_name,
                      std::string_view source);

}  // namespace veltrane::discovery
