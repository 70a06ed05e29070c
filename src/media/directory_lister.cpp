#include "media/directory_lister.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "core/unique_fd.hpp"

namespace veltrane::media {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// openat2 refusing every link; ENOSYS where the kernel (or a sandbox's
// filter) lacks it.
int open_without_links(int base, const char* path, std::uint64_t resolve) {
    open_how how{};
    how.flags = kDirectoryFlags;
    how.resolve = resolve | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, base, path, &how, sizeof how));
}

// The same one component at a time, each opened with O_NOFOLLOW from its
// parent: as safe, since a listed name is never "." or "..".
int open_by_components(int base, std::string_view path) {
    core::UniqueFd current(path.starts_with('/') ? ::open("/", kDirectoryFlags)
                                                 : ::openat(base, ".", kDirectoryFlags));
    std::size_t start = 0;
    while (current && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) {
            const std::string component(path.substr(start, end - start));
            current = core::UniqueFd(::openat(current.get(), component.c_str(), kDirectoryFlags));
        }
        start = end + 1;
    }
    return current ? current.release() : -1;
}

int open_directory(int base, const std::string& path, std::uint64_t resolve) {
    const int fd = open_without_links(base, path.c_str(), resolve);
    if (fd >= 0 || errno != ENOSYS) return fd;
    return open_by_components(base, path);
}

ListedType type_of(int directory, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG: return ListedType::file;
        case DT_DIR: return ListedType::folder;
        case DT_UNKNOWN: break;
        default: return ListedType::other;
    }
    // Some file systems leave the type out of the listing: ask for the entry's own.
    struct stat status {};
    if (::fstatat(directory, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return ListedType::other;
    if (S_ISREG(status.st_mode)) return ListedType::file;
    if (S_ISDIR(status.st_mode)) return ListedType::folder;
    return ListedType::other;
}

[[nodiscard]] std::expected<std::vector<ListedEntry>, int> read_listing(core::UniqueFd directory, std::size_t limit) {
    DIR* stream = ::fdopendir(directory.get());
    if (stream == nullptr) return std::unexpected(errno);
    directory.release();  // the stream owns it now
    std::vector<ListedEntry> entries;
    std::size_t taken = 0;
    while (taken < limit) {
        // A failed read would be one unreadable entry, but the stream cannot
        // go on after it, so it ends the listing like its end does.
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        ++taken;
        entries.push_back({std::string(name), type_of(::dirfd(stream), *entry)});
    }
    ::closedir(stream);
    return entries;
}

class DiskLister final : public DirectoryLister {
public:
    explicit DiskLister(std::vector<std::string> roots) : roots_(std::move(roots)), root_fds_(roots_.size()) {}

    [[nodiscard]] std::expected<std::vector<ListedEntry>, int> list(std::size_t root, std::string_view relative,
                                                                    std::size_t limit) override {
        auto& root_fd = root_fds_.at(root);
        if (!root_fd) {
            // The canonical root holds no link; one put there since is refused.
            const int fd = open_directory(AT_FDCWD, roots_[root], 0);
            if (fd < 0) return std::unexpected(errno);
            root_fd.emplace(fd);
        }
        // "." opens the root afresh, with a reading position of its own.
        const int fd = relative.empty() ? ::openat(root_fd->get(), ".", kDirectoryFlags)
                                        : open_directory(root_fd->get(), std::string(relative), RESOLVE_BENEATH);
        if (fd < 0) return std::unexpected(errno);
        return read_listing(core::UniqueFd(fd), limit);
    }

private:
    std::vector<std::string> roots_;
    std::vector<std::optional<core::UniqueFd>> root_fds_;
};

}  // namespace

std::unique_ptr<DirectoryLister> make_disk_lister(std::vector<std::string> roots) {
    return std::make_unique<DiskLister>(std::move(roots));
}

}  // namespace veltrane::media
