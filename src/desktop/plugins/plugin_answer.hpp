// What the platform's service commands share: answers, and reading their
// argument records with the record reader's messages.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace veltrane::desktop {

// A synchronous answer: a JSON value or a message. Absent: not built here.
using PluginAnswer = std::expected<core::Json, std::string>;

// The member `options` of `args` ({} when missing or null).
core::Json options_of(const core::Json& args);

}  // namespace veltrane::desktop
