/*
 * Turns the update check's answer into one JSON object, appended member by member to a single
 * string.
 */
#include "updates/update_info.hpp"

#include "core/json_object_writer.hpp"

namespace veltrane::updates {

std::string UpdateInfo::to_json() const {
    std::string out;
    core::JsonObjectWriter writer(out);
    writer.string("currentVersion", current_version);
    const auto optional = [&writer](std::string_view key, const std::optional<std::string>& value) {
        if (value) writer.string(key, *value);
    };
    optional("version", version);
    optional("notes", notes);
    optional("releaseUrl", release_url);
    optional("date", date);
    // Finishes the object in out, so no member may be written after it.
    writer.end();
    return out;
}

}  // namespace veltrane::updates
