// A file as the page shows it: the name for the user and the absolute path.
#pragma once

#include <string>
#include <vector>

namespace veltrane::media {

struct NamedPath {
    std::string name;
    std::string path;
};

// The compact object {"name":...,"path":...}, in this order, appended to `out`.
void write_named_path_json(const NamedPath& named, std::string& out);

// A compact JSON array of them.
std::string named_paths_json(const std::vector<NamedPath>& list);

}  // namespace veltrane::media
