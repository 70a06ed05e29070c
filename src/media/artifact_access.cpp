#include "media/artifact_access.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

#include "core/file_io.hpp"
#include "core/refusal.hpp"

namespace veltrane::media {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMissingArguments = "The artifact is missing its run directory or file path.";
constexpr std::string_view kDirectoryMissing = "The run directory does not exist or cannot be accessed.";
constexpr std::string_view kNotAFolder = "The run directory is not a folder.";
constexpr std::string_view kFileMissing =
    "The file does not exist or cannot be accessed. It may have been moved or deleted.";
constexpr std::string_view kOutside = "This file is outside the current run directory and cannot be read in the app.";
constexpr std::string_view kNotRegularFile = "This path is not a regular file.";
constexpr std::string_view kNotPdf = "This file is not a supported PDF or its contents are damaged.";

// Every link resolved; nothing for a path the system cannot resolve. A NUL
// byte would cut the path short where the system reads it, so such a path
// resolves to nothing rather than to a shorter one.
std::optional<fs::path> canonical(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::error_code error;
    fs::path resolved = fs::canonical(fs::path(path), error);
    if (error) return std::nullopt;
    return resolved;
}

// The part of canonical `file` below canonical `directory`, compared by whole
// components (so /a/bc is not inside /a/b); empty for the directory itself,
// nothing for a file outside it.
std::optional<std::string_view> remainder_below(const fs::path& directory, const fs::path& file) {
    const std::string_view dir = directory.native();
    const std::string_view name = file.native();
    if (name == dir) return std::string_view();
    if (dir == "/") return name.substr(1);
    if (name.size() > dir.size() && name.starts_with(dir) && name[dir.size()] == '/') return name.substr(dir.size() + 1);
    return std::nullopt;
}

int openat2_without_links(int base, const char* path, std::uint64_t flags, std::uint64_t resolve) {
    open_how how{};
    how.flags = flags | O_CLOEXEC | O_NOCTTY;
    how.resolve = resolve | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd;
    do {
        fd = static_cast<int>(::syscall(SYS_openat2, base, path, &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A file that vanished or became a link since it was resolved reads as
// missing; the system's other refusals as unreadable.
std::unexpected<std::string> refuse_open(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case EXDEV: return core::refuse(kFileMissing);
        case ENXIO: return core::refuse(kNotRegularFile);  // a socket
        default: return core::refuse(kCouldNotReadFile);
    }
}

[[nodiscard]] std::expected<core::UniqueFd, std::string> open_beneath(const ResolvedArtifact& artifact,
                                                                      std::string_view remainder) {
    core::UniqueFd directory(openat2_without_links(AT_FDCWD, artifact.directory.c_str(), O_RDONLY | O_DIRECTORY, 0));
    if (!directory && errno == ENOSYS) {
        // A kernel (or a sandbox's filter) without openat2: the same rule one
        // component at a time, each opened without following a link.
        auto file = core::open_file_beneath(artifact.directory, fs::path(remainder), core::FileAccess::read);
        if (file) return std::move(*file);
        switch (file.error().kind) {
            case core::OpenFailure::Kind::symbolic_link: return core::refuse(kFileMissing);
            case core::OpenFailure::Kind::special_file: return core::refuse(kNotRegularFile);
            case core::OpenFailure::Kind::system: return refuse_open(file.error().error);
        }
    }
    if (!directory) return refuse_open(errno);
    const std::string relative(remainder);
    core::UniqueFd file(
        openat2_without_links(directory.get(), relative.c_str(), O_RDONLY | O_NONBLOCK, RESOLVE_BENEATH));
    if (!file) return refuse_open(errno);
    return file;
}

}  // namespace

std::expected<void, std::string> ensure_main_window(std::string_view window_label) {
    if (window_label != "main") return core::refuse(kArtifactWindowRefusal);
    return {};
}

std::expected<ResolvedArtifact, std::string> resolve_artifact_path(std::string_view directory, std::string_view path) {
    if (directory.empty() || path.empty()) return core::refuse(kMissingArguments);
    auto canonical_directory = canonical(directory);
    if (!canonical_directory) return core::refuse(kDirectoryMissing);
    std::error_code error;
    if (!fs::is_directory(*canonical_directory, error)) return core::refuse(kNotAFolder);

    const std::string candidate =
        path.starts_with('/') ? std::string(path) : canonical_directory->native() + "/" + std::string(path);
    auto canonical_file = canonical(candidate);
    if (!canonical_file) return core::refuse(kFileMissing);
    if (!remainder_below(*canonical_directory, *canonical_file)) return core::refuse(kOutside);
    if (!fs::is_regular_file(*canonical_file, error)) return core::refuse(kNotRegularFile);
    return ResolvedArtifact{std::move(*canonical_directory), std::move(*canonical_file)};
}

std::expected<OpenArtifact, std::string> open_resolved_artifact(const ResolvedArtifact& artifact) {
    const auto remainder = remainder_below(artifact.directory, artifact.file);
    if (!remainder || remainder->empty()) return core::refuse(kNotRegularFile);
    auto fd = open_beneath(artifact, *remainder);
    if (!fd) return std::unexpected(std::move(fd.error()));
    struct stat status {};
    if (::fstat(fd->get(), &status) != 0) return core::refuse(kCouldNotReadInfo);
    if (!S_ISREG(status.st_mode)) return core::refuse(kNotRegularFile);
    return OpenArtifact{std::move(*fd), static_cast<std::uint64_t>(status.st_size)};
}

std::expected<void, std::string> check_pdf_signature(int fd) {
    char head[5];
    const auto read = core::read_up_to(fd, head, sizeof head);
    if (!read || *read != sizeof head || std::string_view(head, sizeof head) != "%PDF-") return core::refuse(kNotPdf);
    return {};
}

}  // namespace veltrane::media
