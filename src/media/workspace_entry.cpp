/*
 * Ranks search matches, keeps the best of them in a bounded heap and writes the answer as JSON.
 * Sort keys decide the order throughout, and a match stays a key with offsets until the kept ones
 * are turned into full entries at the end.
 */
#include "media/workspace_entry.hpp"

#include <algorithm>
#include <tuple>

#include "core/json_object_writer.hpp"
#include "core/unicode_case.hpp"

namespace veltrane::media {

std::string workspace_search_result_json(const WorkspaceSearchResult& result) {
    std::string out;
    core::JsonObjectWriter answer(out);
    std::string& entries = answer.key("entries");
    entries += '[';
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        const WorkspaceEntry& entry = result.entries[i];
        if (i > 0) out += ',';
        // Each object is closed before the next begins, and the outer one ends only after the
        // array does.
        core::JsonObjectWriter object(out);
        object.string("name", entry.name);
        object.string("path", entry.path);
        object.string("relativePath", entry.relative_path);
        object.string("root", entry.root);
        object.string("kind", entry.kind == EntryKind::folder ? "folder" : "file");
        object.end();
    }
    out += ']';
    answer.boolean("truncated", result.truncated);
    answer.end();
    return out;
}

WorkspaceEntrySortKey make_sort_key(std::string_view query, std::string lowered_name, EntryKind kind) {
    WorkspaceEntrySortKey key;
    // For the query "main", "main" ranks 0, "main.cpp" 1 and "domain.txt" 2. An empty query puts
    // every non-empty name at 1.
    key.rank = lowered_name == query ? 0 : lowered_name.starts_with(query) ? 1 : 2;
    key.folder_flag = kind == EntryKind::folder ? 0 : 1;
    key.name = std::move(lowered_name);
    return key;
}

WorkspaceEntrySortKey workspace_entry_sort_key(std::string_view query, const WorkspaceEntry& entry) {
    WorkspaceEntrySortKey key = make_sort_key(query, core::to_lower_full(entry.name), entry.kind);
    key.path = entry.path;
    return key;
}

bool compare_workspace_entries(std::string_view query, const WorkspaceEntry& first, const WorkspaceEntry& second) {
    return workspace_entry_sort_key(query, first) < workspace_entry_sort_key(query, second);
}

WorkspaceEntry FoundEntry::entry() const {
    const std::string& path = key.path;
    const bool is_root = root_length == path.size();
    // Below the root "/" a path needs no separator of its own.
    const std::size_t relative_offset = root_length + (path[root_length - 1] == '/' ? 0 : 1);
    return {path.substr(name_offset), path, is_root ? std::string(".") : path.substr(relative_offset),
            path.substr(0, root_length), key.folder_flag == 0 ? EntryKind::folder : EntryKind::file};
}

bool FirstInOrder::before(const Held& a, const Held& b) {
    const auto by_key = a.found.key <=> b.found.key;
    // The sequence settles equal keys in favour of the earlier offer.
    return by_key != 0 ? by_key < 0 : a.sequence < b.sequence;
}

bool FirstInOrder::could_keep(const WorkspaceEntrySortKey& without_path) const {
    if (heap_.size() < keep_) return true;
    // An empty heap that is already full means nothing is to be kept, and there is no front to
    // compare with.
    if (heap_.empty()) return false;
    const WorkspaceEntrySortKey& last = heap_.front().found.key;
    // Equal up to the path: only the path can tell, so it must be built.
    return std::tie(without_path.rank, without_path.folder_flag, without_path.name) <=
           std::tie(last.rank, last.folder_flag, last.name);
}

void FirstInOrder::offer(FoundEntry found) {
    // The number also advances for entries counted as unkept, so it gives the place among all
    // matches.
    Held held{std::move(found), offered_++};
    if (heap_.size() < keep_) {
        heap_.push_back(std::move(held));
        std::push_heap(heap_.begin(), heap_.end(), before);
    } else if (!heap_.empty() && before(held, heap_.front())) {
        // The last of the kept moves to the back, is overwritten there and the heap is restored.
        // Keeping 2 of c, a, b: c is on top when b comes, so b replaces it.
        std::pop_heap(heap_.begin(), heap_.end(), before);
        heap_.back() = std::move(held);
        std::push_heap(heap_.begin(), heap_.end(), before);
    }
}

std::vector<WorkspaceEntry> FirstInOrder::take() {
    // Sorting with the heap's own comparison leaves the best first. The heap is emptied
    // afterwards, while the offered count stays as it was.
    std::sort_heap(heap_.begin(), heap_.end(), before);
    std::vector<WorkspaceEntry> first;
    first.reserve(heap_.size());
    for (const Held& held : heap_) first.push_back(held.found.entry());
    heap_.clear();
    return first;
}

}  // namespace veltrane::media
