/*
 * Stores chosen images as private copies on disk and later confirms that a stored path still leads
 * to one. Both directions judge the path text first, then resolve links, load the bytes through
 * read_image_file and test them with check_image_data. An import touches storage only after those
 * tests and builds it from the outside in: data directory, the two managed levels, then a fresh
 * UUID directory. Failures from the lower layers are narrowed to one enum value, whose number
 * selects the text code.
 */
#include "media/background_image.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "media/background_store.hpp"
#include "media/image_data_url.hpp"
#include "media/image_file.hpp"
#include "platform/png_transcode.hpp"

namespace veltrane::media {

namespace fs = std::filesystem;
using Error = BackgroundImageError;

namespace {

// Indexed by the enum's numeric value, so the order must match BackgroundImageError in the header:
// image_too_large is 3 and picks the fourth entry. A new enumerator needs its text at the same
// position.
constexpr std::array<std::string_view, 10> kCodes = {
    "image_not_found",       "image_read_failed",     "not_an_image_file",       "image_too_large",
    "image_corrupt",         "storage_path_invalid",  "missing_absolute_path",   "invalid_file_name",
    "path_contains_traversal", "outside_managed_directory",
};

// std::filesystem::canonical needs the path to exist, so a missing file, a link loop and a denied
// directory all come back as nullopt. The reason is dropped, and each caller picks the code that
// fits its step.
std::optional<fs::path> canonical_path(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::nullopt;
    return resolved;
}

// `path` lies inside `base`, compared name by name (so "backgrounds2" is not
// inside "backgrounds"); `strictly` refuses `base` itself.
bool lies_inside(const fs::path& path, const fs::path& base, bool strictly) {
    // Both paths must already be canonical, because names are compared literally and ".." is not
    // resolved.
    auto at = path.begin();
    for (const auto& name : base) {
        if (at == path.end() || *at != name) return false;
        ++at;
    }
    // With base /d/backgrounds, the path /d/backgrounds/u/a.png leaves `at` on "u" and passes,
    // while the base itself leaves `at` at the end and passes only when not strict.
    return !strictly || at != path.end();
}

bool has_parent_step(std::string_view path) {
    // For "/a/.." the pieces are "", "a" and "..". Whole pieces are compared, so a name like
    // "a..b" is no parent step. A missing slash is clipped to the size, which puts `start` past
    // the end and stops the loop.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (path.substr(start, slash - start) == "..") return true;
        start = slash + 1;
    }
    return false;
}

// The last name of `path`, with trailing "/" and "." steps ignored; nothing
// for "/" or a path that ends in "..".
std::optional<std::string_view> last_name(std::string_view path) {
    // "/pics/a.png/./" is cut to "/pics/a.png/.", then to "/pics/a.png", and answers "a.png". For
    // "/" the cut leaves an empty path, which ends the loop.
    while (!path.empty()) {
        const std::size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (name == "..") return std::nullopt;
        if (!name.empty() && name != ".") return name;
        if (slash == std::string_view::npos) break;
        path = path.substr(0, slash);
    }
    return std::nullopt;
}

bool is_usable_file_name(std::string_view name) {
    if (name.empty() || !core::is_valid_utf8(name)) return false;
    // next_utf8_scalar moves `i` forward. Whole scalars are tested rather than bytes, because
    // U+0080 to U+009F take two bytes each in UTF-8.
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = core::next_utf8_scalar(name, i);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    }
    return true;
}

Error error_of(ImageFileFailure failure) {
    switch (failure) {
        case ImageFileFailure::missing: return Error::image_not_found;
        case ImageFileFailure::not_regular: return Error::not_an_image_file;
        case ImageFileFailure::too_large: return Error::image_too_large;
        case ImageFileFailure::status:
        case ImageFileFailure::read: break;
    }
    return Error::image_read_failed;
}

}  // namespace

std::string_view background_error_code(BackgroundImageError error) { return kCodes[static_cast<std::size_t>(error)]; }

core::Json background_error_json(BackgroundImageError error) {
    return core::Json::object({{"error", std::string(background_error_code(error))}});
}

std::string background_path_json(const fs::path& path) {
    return core::write_json_compact(core::Json::object({{"path", core::utf8_lossy(path.native())}}));
}

std::expected<std::string, BackgroundImageError> read_image_file(const fs::path& path) {
    // Both callers below pass a canonical path, so a link found as its last component can only
    // have appeared after the path was resolved.
    auto bytes = read_image_bytes(path, LastLink::refuse, kImageLimitBytes);
    if (!bytes) return std::unexpected(error_of(bytes.error()));
    return std::move(*bytes);
}

std::expected<fs::path, BackgroundImageError> read_background_image(const fs::path& data_dir, std::string_view path) {
    // The empty test must come first, since front() on an empty view is undefined. Any ".." is
    // refused on the text alone, even where it would resolve back inside the directory, and a
    // relative path gets the same code.
    if (path.empty() || path.front() != '/' || has_parent_step(path)) {
        return std::unexpected(Error::path_contains_traversal);
    }
    // Without this directory there is no stored image to find, hence image_not_found rather than a
    // storage error.
    const auto managed = canonical_path(data_dir / "appearance" / "backgrounds");
    if (!managed) return std::unexpected(Error::image_not_found);
    const auto data_home = canonical_path(data_dir);
    // Catches "appearance" or "backgrounds" being a link that leads out of the data directory.
    if (!data_home || !lies_inside(*managed, *data_home, false)) return std::unexpected(Error::storage_path_invalid);
    const auto target = canonical_path(fs::path(path));
    if (!target) return std::unexpected(Error::image_not_found);
    // The target has its links resolved by now, so a link inside the managed directory that points
    // out of it is refused too.
    if (!lies_inside(*target, *managed, true)) return std::unexpected(Error::outside_managed_directory);

    auto bytes = read_image_file(*target);
    if (!bytes) return std::unexpected(bytes.error());
    if (!check_image_data(target->native(), *bytes, kImageLimitBytes)) return std::unexpected(Error::image_corrupt);
    return *target;
}

std::expected<NamedPath, BackgroundImageError> import_background_image(const fs::path& data_dir,
                                                                       std::string_view source) {
    if (source.empty() || source.front() != '/') return std::unexpected(Error::missing_absolute_path);
    // The name is a view into `source` and is taken before links are resolved: a link photo.png to
    // /x/blob is stored as photo.png.
    const auto name = last_name(source);
    if (!name || !is_usable_file_name(*name)) return std::unexpected(Error::invalid_file_name);
    // Resolving first is what lets a user choose a link, because read_image_file refuses one as
    // the last component.
    const auto resolved = canonical_path(fs::path(source));
    if (!resolved) return std::unexpected(Error::image_not_found);
    auto bytes = read_image_file(*resolved);
    if (!bytes) return std::unexpected(bytes.error());
    // The chosen name decides a converted format, not the name of a link's target.
    if (!check_image_data(*name, *bytes, kImageLimitBytes) || !platform::decodes_whole_image(*bytes)) {
        return std::unexpected(Error::image_corrupt);
    }

    // Must precede canonical_path, which fails for a data directory that does not exist yet.
    if (!create_private_dir(data_dir, true)) return std::unexpected(Error::storage_path_invalid);
    const auto data_home = canonical_path(data_dir);
    if (!data_home) return std::unexpected(Error::storage_path_invalid);
    // Outer level first: each call creates a single level and fails if its parent is missing.
    if (!ensure_managed_directory(*data_home, "appearance") ||
        !ensure_managed_directory(*data_home / "appearance", "backgrounds")) {
        return std::unexpected(Error::storage_path_invalid);
    }
    // A directory of its own keeps equal file names apart, so two imports of a.png do not
    // overwrite each other.
    const fs::path directory = *data_home / "appearance" / "backgrounds" / core::new_uuid_v4();
    // Passing false makes an existing directory an error, so the removal below can only hit what
    // this import created.
    if (!create_private_dir(directory, false)) return std::unexpected(Error::storage_path_invalid);
    auto written = write_imported_image(directory / ".importing", *bytes, directory / *name, directory, *name);
    if (!written) {
        std::error_code ignored;
        fs::remove_all(directory, ignored);  // removes links, never what they point to
        return std::unexpected(Error::storage_path_invalid);
    }
    return std::move(*written);
}

}  // namespace veltrane::media
