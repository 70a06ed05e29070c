#include "discovery/config_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/file_io.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "discovery/diagnostics.hpp"

namespace veltrane::discovery {

std::optional<std::string> read_config_file(const std::string& path, DiscoveredRuntime& runtime) {
    const auto warn = [&](std::string_view code) { runtime.warnings.push_back(diagnostic_with_path(code, path)); };

    // Non-blocking: opening a named pipe for reading returns at once instead
    // of waiting for a writer that may never come.
    core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        if (errno != ENOENT) warn(diagnostic::kConfigReadFailed);
        return std::nullopt;
    }
    runtime.config_sources.push_back(core::utf8_lossy(path));

    struct stat status{};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > kMaxConfigBytes) {
        warn(diagnostic::kConfigSkipped);
        return std::nullopt;
    }

    // Reading one byte past the limit tells a file that grew since fstat.
    // The buffer starts at the size fstat saw and grows only for such a file.
    constexpr std::size_t kReadLimit = kMaxConfigBytes + 1;
    std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        const auto read = core::read_up_to(file.get(), text.data() + filled, text.size() - filled);
        if (!read) {
            warn(diagnostic::kConfigTooLarge);
            return std::nullopt;
        }
        filled += *read;
        if (filled < text.size() || text.size() == kReadLimit) break;
        text.resize(std::min(text.size() * 2, kReadLimit));
    }
    if (filled > kMaxConfigBytes) {
        warn(diagnostic::kConfigTooLarge);
        return std::nullopt;
    }
    text.resize(filled);
    if (!core::is_valid_utf8(text)) {
        warn(diagnostic::kConfigInvalidUtf8);
        return std::nullopt;
    }
    return text;
}

}  // namespace veltrane::discovery
