#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/text.hpp"

namespace veltrane::platform {

std::expected<core::UniqueFd, InstanceLockFailure> lock_instance(const std::filesystem::path& data_dir) {
    const std::filesystem::path path = data_dir / kInstanceLockFileName;
    core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        return std::unexpected(InstanceLockFailure{
            false, core::fill("Cannot open {}: {}", {path.string(), core::os_error_text(errno)})});
    }
    // flock belongs to this open file, so it ends with the process and is
    // not shared with a child that might outlive it.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return std::unexpected(InstanceLockFailure{true, path.string()});
        return std::unexpected(InstanceLockFailure{
            false, core::fill("Cannot lock {}: {}", {path.string(), core::os_error_text(errno)})});
    }
    return fd;
}

}  // namespace veltrane::platform
