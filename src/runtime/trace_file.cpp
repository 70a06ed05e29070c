#include "runtime/trace_file.hpp"

#include "core/data_files.hpp"

namespace veltrane::runtime {

std::expected<std::filesystem::path, std::string> trace_file_path(const std::filesystem::path& data_dir,
                                                                  std::string_view task_id, std::string_view run_id,
                                                                  std::string_view member_id) {
    for (const auto id : {task_id, run_id, member_id}) {
        if (auto valid = core::validate_record_id(id); !valid) return std::unexpected(valid.error());
    }
    auto path = core::trace_path(data_dir, task_id, run_id, member_id);
    if (auto created = core::ensure_private_directory(path.parent_path()); !created) {
        return std::unexpected(created.error());
    }
    return path;
}

}  // namespace veltrane::runtime
