/*
 * Writes one task to a new file under `exports` and returns the path. The id becomes part of the
 * file name, so it is validated before any path is built. Once the file is open, the write, the
 * flush and the close run in that order, and one branch handles a failure of the first two by
 * removing the file.
 */
#include "storage/task_export.hpp"

#include <unistd.h>

#include "core/data_files.hpp"
#include "core/file_io.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"

namespace veltrane::storage {

std::string export_failed_error(int error_number) {
    return core::fill("Export failed: {}", {core::os_error_text(error_number)});
}

std::expected<std::string, std::string> export_task_file(const std::filesystem::path& data_dir, const core::Json& task) {
    // find is called only on an object. For anything else the next test stops at is_object and
    // never looks at the iterator.
    const auto id = task.is_object() ? task.find("id") : task.end();
    if (!task.is_object() || id == task.end() || !id->is_string()) {
        return std::unexpected(std::string("Task has no identifier"));
    }
    const auto& task_id = id->get_ref<const std::string&>();
    if (auto valid = core::validate_record_id(task_id); !valid) return std::unexpected(std::move(valid.error()));

    const auto directory = core::join_path_owned(data_dir, "exports");
    if (auto created = core::ensure_private_directory(directory); !created) return std::unexpected(std::move(created.error()));
    const auto path = core::join_path_owned(directory, core::fill("{}-{}.json", {task_id, core::new_uuid_v4()}));
    auto file = core::open_data_file(path, false);
    if (!file) return std::unexpected(std::move(file.error()));

    auto written = core::write_all(file->get(), core::write_json_pretty(task));
    // Skipped after a failed write, so `written` keeps the first error.
    if (written) written = core::sync_file(file->get());
    file->reset();
    if (!written) {
        ::unlink(path.c_str());
        return std::unexpected(export_failed_error(written.error()));
    }
    // The file's content is on disk; its name lasts only once the directory is too.
    core::flush_directory(directory);
    return core::utf8_lossy(path.native());
}

}  // namespace veltrane::storage
