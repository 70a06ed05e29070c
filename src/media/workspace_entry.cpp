#include "media/workspace_entry.hpp"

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

WorkspaceEntrySortKey sort_key_from_lowered(std::string_view query, std::string lowered_name,
                                            const WorkspaceEntry& entry) {
    WorkspaceEntrySortKey key;
    key.rank = lowered_name == query ? 0 : lowered_name.starts_with(query) ? 1 : 2;
    key.folder_flag = entry.kind == EntryKind::folder ? 0 : 1;
    key.name = std::move(lowered_name);
    key.path = entry.path;
    return key;
}

WorkspaceEntrySortKey workspace_entry_sort_key(std::string_view query, const WorkspaceEntry& entry) {
    return sort_key_from_lowered(query, core::to_lower_full(entry.name), entry);
}

bool compare_workspace_entries(std::string_view query, const WorkspaceEntry& first, const WorkspaceEntry& second) {
    return workspace_entry_sort_key(query, first) < workspace_entry_sort_key(query, second);
}

}  // namespace veltrane::media
