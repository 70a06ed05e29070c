#include "shell/context/asset_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/text.hpp"

namespace veltrane::shell {

namespace {

ScopeRefusal outside() { return {403, "This file is outside the asset scope."}; }

// The steps of `path` below `base`, or nothing when `path` is not below it
// or is not written plainly (empty, "." and ".." steps are refused).
std::optional<std::vector<std::string>> steps_below(std::string_view base, std::string_view path) {
    if (base.empty() || base.back() != '/') return std::nullopt;
    if (!path.starts_with(base)) return std::nullopt;
    std::vector<std::string> steps;
    std::string_view rest = path.substr(base.size());
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        if (step.empty() || step == "." || step == "..") return std::nullopt;
        steps.emplace_back(step);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (steps.empty()) return std::nullopt;
    return steps;
}

}  // namespace

std::expected<ScopedFile, ScopeRefusal> open_in_asset_scope(const std::vector<std::string>& patterns,
                                                            const std::filesystem::path& data_dir,
                                                            std::string_view requested_path) {
    if (requested_path.find('\0') != std::string_view::npos) return std::unexpected(outside());
    for (const auto& pattern : patterns) {
        constexpr std::string_view kPrefix = "$APPDATA/";
        const std::string relative_dir = pattern.substr(kPrefix.size(), pattern.size() - kPrefix.size() - 2);
        const std::string base = (data_dir / relative_dir).string();  // ends with '/'
        auto steps = steps_below(base, requested_path);
        if (!steps) {
            // The canonical path of a file in the scope (what the page is
            // handed) names the scope directory without the links on its way.
            std::error_code error;
            const auto resolved = std::filesystem::canonical(base, error);
            if (error) continue;
            steps = steps_below((resolved / "").string(), requested_path);
            if (!steps) continue;
        }

        // The scope directory itself may sit behind links the user chose; below it, none is followed.
        core::UniqueFd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir) return std::unexpected(ScopeRefusal{404, "The file does not exist."});
        for (std::size_t i = 0; i + 1 < steps->size(); ++i) {
            core::UniqueFd next(::openat(dir.get(), (*steps)[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next) {
                return std::unexpected(errno == ELOOP || errno == ENOTDIR ? outside()
                                                                          : ScopeRefusal{404, "The file does not exist."});
            }
            dir = std::move(next);
        }
        // Only a regular file is opened at all: opening a device can have effects.
        struct stat seen {};
        if (::fstatat(dir.get(), steps->back().c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(seen.st_mode) &&
            !S_ISLNK(seen.st_mode)) {
            return std::unexpected(ScopeRefusal{404, "The file does not exist."});
        }
        core::UniqueFd file(
            ::openat(dir.get(), steps->back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (!file) {
            return std::unexpected(errno == ELOOP ? outside() : ScopeRefusal{404, "The file does not exist."});
        }
        struct stat info {};
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return std::unexpected(ScopeRefusal{404, "The file does not exist."});
        }
        return ScopedFile{std::move(file), static_cast<std::uint64_t>(info.st_size)};
    }
    return std::unexpected(outside());
}

}  // namespace veltrane::shell
