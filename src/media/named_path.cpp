/*
 * Writes name and path pairs as JSON; the array form appends each object to one string.
 */
#include "media/named_path.hpp"

#include "core/json_object_writer.hpp"

namespace veltrane::media {

void write_named_path_json(const NamedPath& named, std::string& out) {
    core::JsonObjectWriter object(out);
    object.string("name", named.name);
    object.string("path", named.path);
    object.end();
}

std::string named_paths_json(const std::vector<NamedPath>& list) {
    std::string out = "[";
    for (const auto& named : list) {
        // The bracket alone has size 1, so the first object gets no comma.
        if (out.size() > 1) out += ',';
        write_named_path_json(named, out);
    }
    out += ']';
    return out;
}

}  // namespace veltrane::media
