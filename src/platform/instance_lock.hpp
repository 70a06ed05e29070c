// One running application per data directory where the desktop cannot say
// whether one runs (no session bus): an exclusive lock on a file in the data
// directory, held until the process ends.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/unique_fd.hpp"

namespace veltrane::platform {

inline constexpr const char* kInstanceLockFileName = "instance.lock";

struct InstanceLockFailure {
    bool held_by_another;  // false: the lock file could not be opened or locked at all
    std::string message;
};

// Takes the lock on `data_dir`/instance.lock (created with mode 0600, never
// through a symbolic link) without waiting. The lock lasts as long as the
// returned descriptor, which no child process inherits.
[[nodiscard]] std::expected<core::UniqueFd, InstanceLockFailure> lock_instance(const std::filesystem::path& data_dir);

}  // namespace veltrane::platform
