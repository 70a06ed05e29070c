// Pi's models: the default model of its settings.json, the user's catalog
// models.json, and the table that the Pi executable prints when asked
// offline and without extensions. Every id is "provider/model".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/process/child_process.hpp"
#include "discovery/report.hpp"

namespace veltrane::discovery {

// Fills the Pi row: the two files, then the listing when the probe found a
// usable executable, then always pi_model_note.
void query_pi_models(const std::string& pi_agent_dir, DiscoveredRuntime& runtime);

// "provider/model" from the two trimmed parts when both are valid model ids
// and the provider holds no '/'; otherwise nothing.
std::optional<std::string> join_provider_model_id(std::string_view provider, std::string_view model);

// The six words of the listing's header, exactly and in order.
bool is_pi_model_list_header(std::span<const std::string_view> words);

// The listing's command: the probed executable, run offline without
// extensions in the temporary directory with the agent directory, PI_OFFLINE,
// NO_COLOR and the extended search path; its output and error both piped.
core::SpawnOptions pi_model_listing_command(const std::string& executable, const std::string& pi_agent_dir);

// Adds the model rows of a listing's output; false when its first non-blank
// line is not the header.
bool read_pi_model_list(std::string_view output, DiscoveredRuntime& runtime);

}  // namespace veltrane::discovery
