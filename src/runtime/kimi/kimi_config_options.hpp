// Reading the session configuration options that a Kimi agent reports
// (the model and the thought level) and the turn's values for them.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::runtime::kimi {

// The one "select" option whose category or id is the given one.
[[nodiscard]] std::expected<const core::Json*, std::string> kimi_find_config_option(const core::Json& config_options,
                                                                                    std::string_view category,
                                                                                    std::string_view id);

// Whether `value` is one of the option's choices, directly or inside a group.
bool kimi_value_offered(const core::Json& option, std::string_view value);

// The effort to set: none when absent or "inherit"; the empty text counts.
std::optional<std::string> kimi_requested_effort(const StartRequest& turn);

// The option's currentValue when it is text.
std::optional<std::string> kimi_current_value(const core::Json& option);

}  // namespace veltrane::runtime::kimi
