/*
 * Stores pasted bytes as a file in a fresh directory of its own. The size and the name are checked
 * before anything is created, so a refused request leaves the disk untouched. Once the directory
 * exists, a later failure goes through `fail`, which removes it.
 */
#include "media/attachment_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_io.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::media {

namespace {

// The part after the last "/" or "\"; a name that is no file name becomes "clipboard-file".
std::string attachment_file_name(std::string_view requested) {
    // A trailing separator leaves nothing, so "docs/" falls back below, while "C:\docs\a.txt"
    // gives "a.txt".
    const std::size_t separator = requested.find_last_of("/\\");
    std::string name(separator == std::string_view::npos ? requested : requested.substr(separator + 1));
    if (name.empty() || name == "." || name == "..") return "clipboard-file";
    return name;
}

bool has_control_character(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        // Advances `i` itself. Testing scalars rather than bytes lets "À" through, whose second
        // byte is 0x80; a NUL, which would cut the path short at open, is caught.
        const char32_t c = core::next_utf8_scalar(name, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

}  // namespace

std::expected<NamedPath, std::string> write_attachment_file(const std::filesystem::path& data_dir,
                                                            std::string_view requested_name, std::string_view bytes) {
    if (bytes.size() > kMaxAttachmentBytes) {
        return std::unexpected("Clipboard content exceeds 32 MB. Save it as a file, then copy it from the file manager.");
    }
    const std::string name = attachment_file_name(requested_name);
    if (has_control_character(name)) {
        return std::unexpected("The attachment file name contains invalid characters.");
    }

    const std::filesystem::path directory = data_dir / "attachments" / core::new_uuid_v4();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return std::unexpected(core::os_error_text(error.value()));

    const std::filesystem::path file = directory / name;
    // The error number comes in by value, because remove_all may change errno before the message
    // is made.
    auto fail = [&directory](int error_number) -> std::expected<NamedPath, std::string> {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);  // removes links, never what they point to
        return std::unexpected(core::os_error_text(error_number));
    };
    core::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(errno);
    if (auto written = core::write_all(fd.get(), bytes); !written) return fail(written.error());
    // Closed by hand, since a write error may surface only here; release() gives up ownership
    // first so the descriptor is not closed twice.
    if (::close(fd.release()) != 0) return fail(errno);
    return NamedPath{name, core::utf8_lossy(file.string())};
}

}  // namespace veltrane::media
