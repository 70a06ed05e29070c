#include "runtime/kimi/kimi_approval_record.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/unique_fd.hpp"
#include "storage/data_dir.hpp"
#include "storage/replace_data_file.hpp"

namespace veltrane::runtime::kimi {
namespace {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    core::UniqueFd file(fd);
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return content;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::expected<std::filesystem::path, std::string> kimi_approval_record_path(const std::filesystem::path& data_dir,
                                                                           const StartRequest& turn,
                                                                           const std::optional<std::string>& session_id) {
    if (!session_id) return std::unexpected("Kimi session missing");
    for (const std::string* id : {&*session_id, &turn.task_id, &turn.member_id}) {
        if (auto valid = storage::validate_record_id(*id); !valid) return std::unexpected(valid.error());
    }
    return data_dir / "permissions" / turn.task_id / turn.member_id / (*session_id + ".json");
}

core::Json kimi_approval_record_value(const StartRequest& turn) {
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
    if (auto made = storage::ensure_private_directory(path->parent_path()); !made) return made;
    return storage::replace_data_file(*path, core::write_json_compact(kimi_approval_record_value(turn)));
}

std::expected<bool, std::string> kimi_session_approved_by_record(const std::filesystem::path& data_dir,
                                                                 const StartRequest& turn,
                                                                 const std::optional<std::string>& session_id) {
    auto path = kimi_approval_record_path(data_dir, turn, session_id);
    if (!path) return std::unexpected(path.error());
    const auto content = read_whole_file(*path);
    if (!content) return false;
    const auto stored = core::parse_json(*content);
    return stored && *stored == kimi_approval_record_value(turn);
}

}  // namespace veltrane::runtime::kimi
