// Looking up files and folders by a short query inside up to 32 working
// directories, bounded so that it answers quickly on any tree: 500 ms from
// the end of validation, at most 30,000 directory entries examined, folders
// listed down to 24 levels below a root. Seven names of dependency, build
// and cache folders are never entered and links are never followed.
//
// One breadth-first walk over all roots together, so shallow entries are
// found before deeper ones; every match is collected, then sorted once and
// cut to 60. Each call keeps nothing and shares nothing with other calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/directory_lister.hpp"
#include "media/workspace_entry.hpp"

namespace veltrane::media {

inline constexpr std::size_t kMaxSearchDirectories = 32;
inline constexpr std::size_t kMaxSearchQueryBytes = 1024;
inline constexpr std::chrono::milliseconds kSearchBudget{500};
inline constexpr std::size_t kMaxExaminedEntries = 30'000;
inline constexpr std::size_t kMaxSearchDepth = 24;
inline constexpr std::size_t kMaxSearchResults = 60;

// What the walk takes from the system; tests put a scripted clock and tree here.
struct SearchSystem {
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    // The lister for the canonical roots, in root order.
    std::function<std::unique_ptr<DirectoryLister>(std::vector<std::string> roots)> make_lister = make_disk_lister;
};

// The query as matched: Unicode white space trimmed, "\" made "/", fully lower-cased.
std::string normalize_search_query(std::string_view query);

// Validates the directories and the query (the first failure is the
// answer), then walks, sorts and cuts.
[[nodiscard]] std::expected<WorkspaceSearchResult, std::string> search_workspace_blocking(
    std::vector<std::string> directories, std::string query, const SearchSystem& system = {});

}  // namespace veltrane::media
