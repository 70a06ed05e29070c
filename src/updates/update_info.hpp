// The answer of the update check: the running version, and the update that
// was accepted, if any.
#pragma once

#include <optional>
#include <string>

namespace veltrane::updates {

struct UpdateInfo {
    std::string current_version;
    std::optional<std::string> version;  // printed form, no leading "v"
    std::optional<std::string> notes;
    std::optional<std::string> release_url;
    std::optional<std::string> date;  // as the source gives it

    // Compact JSON, keys in the order currentVersion, version, notes,
    // releaseUrl, date; an absent value leaves its key out.
    std::string to_json() const;
};

}  // namespace veltrane::updates
