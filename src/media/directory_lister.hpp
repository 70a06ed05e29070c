// Listing the folders of a workspace search, beneath each root's own
// descriptor and without following any link: agents write these trees
// while the search runs, so a folder swapped for a link after it was queued
// must read as a folder that cannot be listed, never as the link's target.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::media {

enum class ListedType {
    file,    // a regular file
    folder,  // a directory
    other,   // a link (to anything), a special file, or a type that could not be determined
};

struct ListedEntry {
    std::string name;  // raw bytes
    ListedType type = ListedType::other;
};

class DirectoryLister {
public:
    virtual ~DirectoryLister() = default;

    // Reads at most `limit` entries of the folder `relative` ("" for the root
    // itself; components joined by "/", never "." or "..") beneath root
    // number `root`, in the listing's own order. An entry that cannot be read
    // uses up one of the `limit` and is left out. The error is an errno value.
    [[nodiscard]] virtual std::expected<std::vector<ListedEntry>, int> list(std::size_t root, std::string_view relative,
                                                                            std::size_t limit) = 0;
};

// The lister over the file system for the given canonical roots. Each root
// is opened once, on its first listing, refusing links on the way; every
// folder beneath it is opened from that descriptor refusing links in any
// component (ELOOP) and never leaving the root.
std::unique_ptr<DirectoryLister> make_disk_lister(std::vector<std::string> roots);

}  // namespace veltrane::media
