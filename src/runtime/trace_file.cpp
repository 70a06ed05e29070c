#include "runtime/trace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/text.hpp"
#include "storage/data_dir.hpp"

namespace veltrane::runtime {
namespace {

int fsync_retrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

std::expected<std::filesystem::path, std::string> trace_file_path(const std::filesystem::path& data_dir,
                                                                  std::string_view task_id, std::string_view run_id,
                                                                  std::string_view member_id) {
    for (const auto id : {task_id, run_id, member_id}) {
        if (auto valid = storage::validate_record_id(id); !valid) return std::unexpected(valid.error());
    }
    const auto run_dir = data_dir / "traces" / task_id / run_id;
    if (auto created = storage::ensure_private_directory(run_dir); !created) {
        return std::unexpected(created.error());
    }
    return run_dir / core::fill("{}.jsonl", {member_id});
}

std::expected<void, int> append_trace_line(int fd, std::string_view line) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) return std::unexpected(errno);  // without the length a fragment could not be undone

    ssize_t written;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);

    if (written != static_cast<ssize_t>(line.size())) {
        const int write_error = written < 0 ? errno : 0;
        if (::ftruncate(fd, before.st_size) == 0) fsync_retrying(fd);
        return std::unexpected(write_error);
    }
    if (const int error = fsync_retrying(fd); error != 0) return std::unexpected(error);
    return {};
}

}  // namespace veltrane::runtime
