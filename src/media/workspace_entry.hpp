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

// The key from a name lower-cased already (the search lower-cases each name
// once, for matching and ranking alike); its path is left empty.
WorkspaceEntrySortKey make_sort_key(std::string_view query, std::string lowered_name, EntryKind kind);

// An entry as the search collects it: its key, built once, and where its
// other texts lie within the key's path, so that only the answered entries
// are ever spelled out.
struct FoundEntry {
    WorkspaceEntrySortKey key;
    std::size_t root_length = 0;  // the path begins with its root's path; a root's is all of it
    std::size_t name_offset = 0;  // the name is the rest of the path from here

    WorkspaceEntry entry() const;
};

// The first `keep` of all entries offered, in the order of their keys and,
// between equal keys, in the order offered: what a stable sort of them all
// would answer, with only `keep` of them held at any time (a heap whose top
// is the last of the kept), so that a search of 30,000 matches keeps 60.
class FirstInOrder {
public:
    explicit FirstInOrder(std::size_t keep) : keep_(keep) {}

    // Whether an entry whose key begins with these fields could be kept, so
    // that one that could not is never spelled out.
    bool could_keep(const WorkspaceEntrySortKey& without_path) const;
    // Counts an entry that could not be kept.
    void count_unkept() { ++offered_; }
    void offer(FoundEntry found);

    std::size_t offered() const { return offered_; }
    // The kept entries, best first.
    std::vector<WorkspaceEntry> take();

private:
    struct Held {
        FoundEntry found;
        std::size_t sequence;
    };
    static bool before(const Held& a, const Held& b);

    std::size_t keep_;
    std::size_t offered_ = 0;
    std::vector<Held> heap_;
};

}  // namespace veltrane::media
