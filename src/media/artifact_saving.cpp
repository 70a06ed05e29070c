#include "media/artifact_saving.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/file_io.hpp"
#include "core/ids.hpp"
#include "core/refusal.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "media/file_extension.hpp"

namespace veltrane::media {

namespace {

constexpr std::string_view kTooLarge = "The document exceeds the 2 MB save limit.";
constexpr std::string_view kNotLocal = "The save destination is not a local path.";
constexpr std::string_view kNotRegularDestination = "Choose a regular file as the save destination.";
constexpr std::string_view kSaveFailed = "Failed to save the file.";
constexpr std::string_view kDefaultName = "document.txt";
constexpr int kTemporaryNameTries = 8;

// What is at the destination now, looked at without following a link and
// without opening the file for reading or writing (a pipe or a device is
// never opened, so nothing waits and no device acts).
struct Destination {
    bool exists = false;
    mode_t permissions = 0;
};

[[nodiscard]] std::expected<Destination, std::string> look_at(int directory, const char* name) {
    core::UniqueFd found(::openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!found) {
        // Nothing there, or the look failed: the write that follows has the last word.
        return Destination{};
    }
    struct stat status {};
    if (::fstat(found.get(), &status) != 0) return core::refuse(kSaveFailed);
    if (!S_ISREG(status.st_mode)) return core::refuse(kNotRegularDestination);
    // Replacing by rename needs only the folder's permission; a file the
    // person may not write stays as protected as writing it in place would.
    if (::faccessat(directory, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) return core::refuse(kSaveFailed);
    return Destination{true, static_cast<mode_t>(status.st_mode & 0777)};
}

// A new file beside the destination, created exclusively so that nothing
// planted there is reused; its name is returned through `name`.
[[nodiscard]] core::UniqueFd create_sibling(int directory, std::string& name) {
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        name = ".veltrane-save-" + core::new_uuid_v4();
        core::UniqueFd file(
            ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
        if (file || errno != EEXIST) return file;
    }
    return {};
}

}  // namespace

std::expected<void, std::string> check_save_size(std::string_view content) {
    if (content.size() > kSaveLimitBytes) return core::refuse(kTooLarge);
    return {};
}

std::string suggested_save_name(std::string_view name) {
    const std::string_view last = last_path_component(name);
    return std::string(last.empty() ? kDefaultName : last);
}

std::expected<std::optional<std::string>, std::string> save_artifact_blocking(const AskSaveDestination& ask,
                                                                              std::string suggested_name,
                                                                              std::string_view content) {
    auto choice = ask(platform::SaveRequest{std::string(kSaveDialogTitle), std::move(suggested_name)});
    if (!choice) return std::unexpected(std::move(choice.error()));
    switch (choice->kind) {
        case platform::SaveChoice::Kind::cancelled: return std::nullopt;
        case platform::SaveChoice::Kind::not_local: return core::refuse(kNotLocal);
        case platform::SaveChoice::Kind::local_path: break;
    }
    if (auto saved = replace_document(choice->path, content); !saved) return std::unexpected(std::move(saved.error()));
    return core::utf8_lossy(choice->path);
}

std::expected<void, std::string> replace_document(const std::string& path, std::string_view content) {
    if (path.find('\0') != std::string::npos || !path.starts_with('/')) return core::refuse(kNotLocal);
    const std::filesystem::path destination(path);
    const std::string name = destination.filename().string();
    if (name.empty() || name == "." || name == "..") return core::refuse(kNotRegularDestination);
    core::UniqueFd directory(::open(destination.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) return core::refuse(kSaveFailed);

    auto existing = look_at(directory.get(), name.c_str());
    if (!existing) return std::unexpected(std::move(existing.error()));

    std::string temporary;
    core::UniqueFd file = create_sibling(directory.get(), temporary);
    if (!file) return core::refuse(kSaveFailed);
    const bool written = (!existing->exists || ::fchmod(file.get(), existing->permissions) == 0) &&
                         core::write_all(file.get(), content).has_value() &&
                         core::sync_file(file.get()).has_value() && ::close(file.release()) == 0 &&
                         ::renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str()) == 0;
    if (!written) {
        ::unlinkat(directory.get(), temporary.c_str(), 0);
        return core::refuse(kSaveFailed);
    }
    // The new name must last too; some file systems refuse a folder's flush.
    ::fsync(directory.get());
    return {};
}

}  // namespace veltrane::media
