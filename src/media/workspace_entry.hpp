// One file or folder found by the workspace search, the search's answer,
// and the order in which entries are answered.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::media {

enum class EntryKind { folder, file };

// Every text is the path's bytes read as UTF-8, invalid sequences replaced by U+FFFD.
struct WorkspaceEntry {
    std::string name;           // a root's last component, or its whole path when it has none ("/")
    std::string path;           // the root joined with relative_path
    std::string relative_path;  // components joined by "/"; "." for a root itself
    std::string root;           // the canonical root under which the walk found it
    EntryKind kind = EntryKind::file;
};

struct WorkspaceSearchResult {
    std::vector<WorkspaceEntry> entries;  // at most 60, best first
    bool truncated = false;               // more were found, or the walk left something out
};

// The compact JSON answer: {"entries":[{"name","path","relativePath","root","kind"}...],"truncated"}.
std::string workspace_search_result_json(const WorkspaceSearchResult& result);

// Best first: an exact name match, then names that begin with the query,
// then the rest; folders before files; then the lower-cased name and the
// path, both by bytes. Paths are unique, so the order is total.
struct WorkspaceEntrySortKey {
    int rank = 2;         // 0 the name equals the query, 1 begins with it, 2 otherwise
    int folder_flag = 1;  // 0 for a folder
    std::string name;     // lower-cased
    std::string path;

    std::strong_ordering operator<=>(const WorkspaceEntrySortKey&) const = default;
};

// `query` is the normalized query (trimmed, "\" made "/", lower-cased).
WorkspaceEntrySortKey workspace_entry_sort_key(std::string_view query, const WorkspaceEntry& entry);
bool compare_workspace_entries(std::string_view query, const WorkspaceEntry& first, const WorkspaceEntry& second);

// An entry as the search collects it, its name lower-cased once for
// matching and ranking alike.
struct FoundEntry {
    WorkspaceEntry entry;
    std::string lowered_name;
};

// The first `keep` of `found` in the order above: each key built once, then
// a partial sort that gives what a stable sort of them all would.
std::vector<WorkspaceEntry> first_in_order(std::string_view query, std::vector<FoundEntry> found, std::size_t keep);

}  // namespace veltrane::media
