#include "storage/task_export.hpp"

#include <unistd.h>

#include <cerrno>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "storage/data_dir.hpp"

namespace veltrane::storage {
namespace {

// Writes everything, then forces it to stable storage; the error number of the first failure.
int write_and_flush(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

std::string export_failed_error(int error_number) {
    return core::fill("Export failed: {}", {core::os_error_text(error_number)});
}

std::expected<std::string, std::string> export_task_file(const std::filesystem::path& data_dir, const core::Json& task) {
    const auto id = task.is_object() ? task.find("id") : task.end();
    if (!task.is_object() || id == task.end() || !id->is_string()) {
        return std::unexpected(std::string("Task has no identifier"));
    }
    const auto& task_id = id->get_ref<const std::string&>();
    if (auto valid = validate_record_id(task_id); !valid) return std::unexpected(std::move(valid.error()));

    const auto directory = join_path_owned(data_dir, "exports");
    if (auto created = ensure_private_directory(directory); !created) return std::unexpected(std::move(created.error()));
    const auto path = join_path_owned(directory, core::fill("{}-{}.json", {task_id, core::new_uuid_v4()}));
    auto file = open_data_file(path, false);
    if (!file) return std::unexpected(std::move(file.error()));

    const int error = write_and_flush(file->get(), core::write_json_pretty(task));
    file->reset();
    if (error != 0) {
        ::unlink(path.c_str());
        return std::unexpected(export_failed_error(error));
    }
    return core::utf8_lossy(path.native());
}

}  // namespace veltrane::storage
