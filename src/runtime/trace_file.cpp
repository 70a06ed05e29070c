#include "runtime/trace_file.hpp"

#include "core/data_files.hpp"

namespace veltrane::runtime {

std::expected<std::filesystem::path, std::string> trace_file_path(const std::filesystem::path& data_dir,
                                                                  std::string_view task_id, std::string_view run_id,
                                                                  std::string_view member_id) {
    for (const auto id : {task_id, run_id, member_id}) {
        if (auto valid = core::validate_record_id(id); !valid) return std::unexpected(valid.error());
    }
    // No directory on the way may be a link: a run's lines stay inside the data directory.
    auto relative = core::trace_relative_path(task_id, run_id, member_id);
    if (auto created = core::ensure_private_directory(data_dir, relative.parent_path()); !created) {
        return std::unexpected(created.error());
    }
    return data_dir / relative;
}

}  // namespace veltrane::runtime
