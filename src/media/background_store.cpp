/*
 * Creates the directories an import needs and puts the finished copy in place, using POSIX calls
 * whose errors come back as text. The directory levels must exist before write_imported_image
 * runs, as it creates none itself. Its steps go in a fixed order, write, sync, close, rename, sync
 * the directory, so that the final name does not appear before the content is on disk.
 */
#include "media/background_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/data_files.hpp"
#include "core/file_io.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::media {

namespace {

// Takes the number as an argument, so errno and the errors carried by write_all and sync_file
// results go the same way.
std::unexpected<std::string> system_error(int error_number) {
    return std::unexpected(core::os_error_text(error_number));
}

}  // namespace

std::expected<void, std::string> create_private_dir(const std::filesystem::path& path, bool recursive) {
    if (recursive) return core::ensure_private_directory(path);
    if (::mkdir(path.c_str(), 0700) != 0) return system_error(errno);
    return {};
}

std::expected<void, std::string> ensure_managed_directory(const std::filesystem::path& parent, std::string_view name) {
    const std::filesystem::path path = parent / name;
    struct stat status {};
    // lstat describes a link itself instead of its target, so a link to a directory fails the
    // S_ISDIR test below.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) return system_error(errno);
        auto created = create_private_dir(path, false);
        if (created) return {};
        // Another import may have made it first: what stands there now decides.
        if (::lstat(path.c_str(), &status) != 0) return created;
    }
    // Reached both for an entry that was there from the start and for one that appeared while
    // mkdir was failing.
    if (!S_ISDIR(status.st_mode)) {
        return std::unexpected(core::fill("{} is not a real directory", {core::utf8_lossy(path.native())}));
    }
    return {};
}

std::expected<NamedPath, std::string> write_imported_image(const std::filesystem::path& temporary,
                                                           std::string_view bytes,
                                                           const std::filesystem::path& final_path,
                                                           const std::filesystem::path& directory,
                                                           std::string_view name) {
    {
        // O_EXCL makes a leftover temporary file an error instead of writing over it.
        core::UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) return system_error(errno);
        if (auto written = core::write_all(file.get(), bytes); !written) return system_error(written.error());
        if (auto synced = core::sync_file(file.get()); !synced) return system_error(synced.error());
        // Closed by hand because close can still report a write error, which a destructor would
        // lose; release() keeps the descriptor from being closed twice.
        if (::close(file.release()) != 0) return system_error(errno);
    }
    if (::rename(temporary.c_str(), final_path.c_str()) != 0) return system_error(errno);
    // The rename lasts only once the directory holding the new name is on disk too.
    core::UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // From the rename on, a failure leaves the file under its final name, so the caller's cleanup
    // must cover that name as well as the temporary one.
    if (!dir) return system_error(errno);
    if (auto synced = core::sync_file(dir.get()); !synced) return system_error(synced.error());
    return NamedPath{std::string(name), core::utf8_lossy(final_path.native())};
}

}  // namespace veltrane::media
