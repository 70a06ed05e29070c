#include "media/workspace_entry.hpp"

#include <algorithm>
#include <numeric>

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

namespace {

WorkspaceEntrySortKey sort_key_from_lowered(std::string_view query, std::string lowered_name,
                                            const WorkspaceEntry& entry) {
    WorkspaceEntrySortKey key;
    key.rank = lowered_name == query ? 0 : lowered_name.starts_with(query) ? 1 : 2;
    key.folder_flag = entry.kind == EntryKind::folder ? 0 : 1;
    key.name = std::move(lowered_name);
    key.path = entry.path;
    return key;
}

}  // namespace

WorkspaceEntrySortKey workspace_entry_sort_key(std::string_view query, const WorkspaceEntry& entry) {
    return sort_key_from_lowered(query, core::to_lower_full(entry.name), entry);
}

bool compare_workspace_entries(std::string_view query, const WorkspaceEntry& first, const WorkspaceEntry& second) {
    return workspace_entry_sort_key(query, first) < workspace_entry_sort_key(query, second);
}

std::vector<WorkspaceEntry> first_in_order(std::string_view query, std::vector<FoundEntry> found, std::size_t keep) {
    std::vector<WorkspaceEntrySortKey> keys;
    keys.reserve(found.size());
    for (FoundEntry& one : found) keys.push_back(sort_key_from_lowered(query, std::move(one.lowered_name), one.entry));
    std::vector<std::size_t> order(found.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto kept = static_cast<std::ptrdiff_t>(std::min(order.size(), keep));
    std::partial_sort(order.begin(), order.begin() + kept, order.end(), [&](std::size_t a, std::size_t b) {
        const auto by_key = keys[a] <=> keys[b];
        return by_key != 0 ? by_key < 0 : a < b;
    });
    std::vector<WorkspaceEntry> first;
    first.reserve(static_cast<std::size_t>(kept));
    for (auto i = order.begin(); i != order.begin() + kept; ++i) first.push_back(std::move(found[*i].entry));
    return first;
}

}  // namespace veltrane::media
