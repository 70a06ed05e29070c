#pragma once

#include <chrono>
#include <string>

namespace veltrane::core {

// UTC as RFC 3339 with exactly three fractional digits (truncated) and "Z":
// always 24 characters, so text order is time order.
std::string format_utc_millis(std::chrono::system_clock::time_point at);
std::string utc_now_millis();

}  // namespace veltrane::core
