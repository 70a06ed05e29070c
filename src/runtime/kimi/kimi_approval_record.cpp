/*
 * Stores and looks up the approval of a whole session as a small JSON file. Writing and checking
 * share one function for the path and one for the value, so a record matches exactly when the turn
 * would write the same value again. KimiAcpConnection writes it when the user picks an
 * "allow_always" option and checks it once a session is open.
 */
#include "runtime/kimi/kimi_approval_record.hpp"

#include "core/data_files.hpp"
#include "core/file_io.hpp"

namespace veltrane::runtime::kimi {

std::expected<std::filesystem::path, std::string> kimi_approval_record_path(const std::filesystem::path& data_dir,
                                                                           const StartRequest& turn,
                                                                           const std::optional<std::string>& session_id) {
    if (!session_id) return std::unexpected("Kimi session missing");
    // All three ids become parts of the path, so each is checked before joining. Session s1 of
    // task t1 and member m1 gives permissions/t1/m1/s1.json.
    for (const std::string* id : {&*session_id, &turn.task_id, &turn.member_id}) {
        if (auto valid = core::validate_record_id(*id); !valid) return std::unexpected(valid.error());
    }
    return data_dir / "permissions" / turn.task_id / turn.member_id / (*session_id + ".json");
}

core::Json kimi_approval_record_value(const StartRequest& turn) {
    // Adding, renaming or dropping a key here makes the records already on disk unequal, so their
    // sessions are asked again.
    return core::Json{
        {"additionalDirectories", turn.additional_directories},
        {"args", turn.runtime.args},
        {"directory", turn.directory},
        {"executable", turn.runtime.executable},
        {"runtimeId", turn.runtime.id},
    };
}

std::expected<void, std::string> kimi_write_approval_record(const std::filesystem::path& data_dir,
                                                            const StartRequest& turn,
                                                            const std::optional<std::string>& session_id) {
    auto path = kimi_approval_record_path(data_dir, turn, session_id);
    if (!path) return std::unexpected(path.error());
    // The parent directory differs for each task and member, so it has to be made before the file
    // can be put there.
    if (auto made = core::ensure_private_directory(path->parent_path()); !made) return made;
    return core::replace_data_file(*path, core::write_json_compact(kimi_approval_record_value(turn)));
}

std::expected<bool, std::string> kimi_session_approved_by_record(const std::filesystem::path& data_dir,
                                                                 const StartRequest& turn,
                                                                 const std::optional<std::string>& session_id) {
    auto path = kimi_approval_record_path(data_dir, turn, session_id);
    if (!path) return std::unexpected(path.error());
    // A record that cannot be read approves nothing.
    const auto content = core::read_whole_file(*path, core::FinalLink::refuse);
    if (!content) return false;
    const auto stored = core::parse_json(*content);
    // The comparison covers the whole value: one added argument, or the same arguments in another
    // order, means not approved.
    return stored && *stored == kimi_approval_record_value(turn);
}

}  // namespace veltrane::runtime::kimi
