/*
 * Installs an update archive over an installed bundle. The two public install functions differ
 * only in the reader they hand to install_bundle, which runs its steps in a fixed order: clear
 * leftovers, stage, extract, check, swap, discard. Extractor works through folder descriptors
 * instead of full paths, and remembers the links it makes for a second look once the tree is
 * complete. A failing step keeps the later ones from running and its message reaches the caller.
 * Once made, the staging folder is discarded on success too, when it holds the old bundle.
 */
#include "updates/bundle_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/file_io.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::updates {
namespace {

namespace fs = std::filesystem;
using core::UniqueFd;

// Bounds what check_bundle allocates for the manifest, since the size comes from the unpacked
// file; exactly 65536 bytes still passes.
constexpr std::size_t kBundleJsonLimit = 64 * 1024;
// O_NOFOLLOW guards only the last component of a path, which is why open_folder goes down one name
// at a time instead of opening a joined path.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Reads errno when called, so it must come right after the failing call, before any cleanup that
// could overwrite errno.
std::string os_failure(std::string_view what) { return core::fill("{}: {}", {what, core::os_error_text(errno)}); }

// The parts of an entry's name; nothing when it is absolute or climbs out.
std::optional<std::vector<std::string>> safe_parts(std::string_view name) {
    // An empty result and a refusal differ: "./" gives an empty list, which write_entry skips,
    // while "/etc/x" gives nothing. "./app//bin/x" becomes app, bin, x.
    if (name.starts_with('/')) return std::nullopt;
    std::vector<std::string> parts;
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        // Refused wherever it stands, even in "app/../app/x", which would end up inside; the later
        // steps can then treat the parts as a plain path downwards.
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return parts;
}

// A link target stays inside the bundle folder when read from the link's own folder.
bool link_stays_inside(const std::vector<std::string>& link_parts, std::string_view target) {
    if (target.empty() || target.starts_with('/')) return false;
    // For app/bin/tool the depth starts at 2, that is app and bin. The target "../lib/y" goes to
    // 1, then 2, then 3 and is accepted; "../../etc" goes to 1, then 0 and is refused, because
    // depth 0 is the staging folder itself.
    std::ptrdiff_t depth = static_cast<std::ptrdiff_t>(link_parts.size()) - 1;  // folders above the link, the top included
    while (!target.empty()) {
        const std::size_t slash = target.find('/');
        const std::string_view part = target.substr(0, slash);
        if (part == "..") {
            // Tested at each step, not just at the end, so a target that leaves the bundle and
            // comes back, such as "../../app/x" from app/bin, is refused as well.
            if (--depth < 1) return false;  // never above the bundle folder
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        if (slash == std::string_view::npos) break;
        target.remove_prefix(slash + 1);
    }
    return true;
}

// Whether the link's target, walked from the link's folder below `root`,
// steps through another link on its way (its last step may be one: that
// link is held to the same rules). Each step through plain folders is where
// the text says, so a target that passes the check above and never goes
// through a link stays inside; one that does could be led anywhere by a
// chain such as `a -> .` and `b -> a/..`, whose texts alone look harmless.
bool passes_through_link(int root, const std::vector<std::string>& link_parts, std::string_view target) {
    // Starts from the link's own folder, without its name. `link_parts` must not be empty, which
    // holds because write_entry returns before recording an entry without parts.
    std::vector<std::string> path(link_parts.begin(), link_parts.end() - 1);
    while (!target.empty()) {
        const std::size_t slash = target.find('/');
        const std::string_view part = target.substr(0, slash);
        // Removed before the part is judged, so that an empty `target` below means this part was
        // the last one.
        target.remove_prefix(slash == std::string_view::npos ? target.size() : slash + 1);
        if (part == "..") {
            if (!path.empty()) path.pop_back();
        } else if (!part.empty() && part != ".") {
            path.emplace_back(part);
            // For app/bin/tool with the target "../lib/y", app/lib is looked up but app/lib/y is
            // not.
            if (target.empty()) break;  // the last step
            std::string joined;
            for (const std::string& name : path) joined += (joined.empty() ? "" : "/") + name;
            struct stat info {};
            // AT_SYMLINK_NOFOLLOW makes the lookup describe the link itself and not what it points
            // to. A name that does not exist is no link, so a dangling target does not count as
            // passing through one.
            if (::fstatat(root, joined.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) return true;
        }
    }
    return false;
}

// Opens (creating as needed) the folder `parts[0..count)` below `root`, never through a link.
[[nodiscard]] std::expected<UniqueFd, std::string> open_folder(int root, const std::vector<std::string>& parts,
                                                               std::size_t count, std::string_view entry_name) {
    // A duplicate, so that the caller can close the result without closing `root`, also when
    // `count` is 0 and nothing is opened below it.
    UniqueFd current(::dup(root));
    for (std::size_t i = 0; i < count; ++i) {
        // An existing name is fine here, because packages may list a folder before its contents or
        // not at all; whether it really is a folder is settled by the open that follows.
        if (::mkdirat(current.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
            return std::unexpected(os_failure("Could not create a folder of the update"));
        }
        // Fails when the name is a link or a file, so an earlier entry cannot redirect where a
        // later one is written.
        UniqueFd next(::openat(current.get(), parts[i].c_str(), kDirFlags));
        if (!next) return std::unexpected(core::fill("The update package holds an unsafe entry: {}", {entry_name}));
        current = std::move(next);
    }
    return current;
}

// A package file read from its start by offset, a piece at a time.
struct FileSource {
    // Borrowed: nothing here closes it, and install_bundle_file passes no close callback.
    int file;
    off_t at = 0;
    // The block handed to libarchive points into this buffer, so it has to stay in place until the
    // next read.
    std::vector<char> piece = std::vector<char>(1 << 16);

    // The read callback of libarchive: a positive count is data, 0 is the end of the file and -1
    // is a failure, whose text `unreadable` later picks up through the error set on `a`.
    static la_ssize_t read(archive* a, void* self, const void** block) {
        auto& source = *static_cast<FileSource*>(self);
        for (;;) {
            const ssize_t got = ::pread(source.file, source.piece.data(), source.piece.size(), source.at);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                archive_set_error(a, errno, "%s", core::os_error_text(errno).c_str());
                return -1;
            }
            source.at += got;
            *block = source.piece.data();
            return got;
        }
    }
};

// Frees the reader on each way out of extract, the early error returns included.
struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Unpacks one package into the staging folder `stage_`, which it borrows. The counters, the top
// folder's name and the links build up across entries and are never reset, so one object serves
// one package.
class Extractor {
public:
    Extractor(int stage, const ExtractLimits& limits) : stage_(stage), limits_(limits) {}

    // `open` opens the reader on the package.
    [[nodiscard]] std::expected<std::string, std::string> extract(const std::function<int(archive*)>& open) {
        std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
        // Only the gzip filter and the tar format are enabled above, so a package in another form
        // fails as unreadable, here or at its first header.
        if (open(reader.get()) != ARCHIVE_OK) return std::unexpected(unreadable(reader.get()));
        for (;;) {
            archive_entry* entry = nullptr;
            const int next = archive_read_next_header(reader.get(), &entry);
            if (next == ARCHIVE_EOF) break;
            // Warnings end the extract too, since anything but ARCHIVE_OK counts as unreadable.
            if (next != ARCHIVE_OK) return std::unexpected(unreadable(reader.get()));
            // Counted before anything is written, and for each header, "./" included. With a limit
            // of 3 the third entry is written and the fourth is refused.
            if (++entries_ > limits_.entries) {
                return std::unexpected(std::string("The update package holds too many entries"));
            }
            // The entry's data must be taken now, because reading the next header moves the reader
            // past it.
            if (auto written = write_entry(reader.get(), entry); !written) return std::unexpected(written.error());
        }
        // Also reached when the package held nothing but "./" entries, as those never set the
        // name.
        if (top_.empty()) return std::unexpected(std::string("The update package is empty"));
        // Checked once every entry is there: a later entry may be the link an earlier target steps through.
        for (const Link& link : links_) {
            if (passes_through_link(stage_, link.parts, link.target)) {
                return std::unexpected(core::fill("The update package holds an unsafe entry: {}", {link.name}));
            }
        }
        return top_;
    }

private:
    static std::string unreadable(archive* a) {
        const char* why = archive_error_string(a);
        return core::fill("The update package is not a readable .tar.gz: {}", {why != nullptr ? why : "unknown"});
    }

    [[nodiscard]] std::expected<void, std::string> write_entry(archive* reader, archive_entry* entry) {
        const char* raw_name = archive_entry_pathname(entry);
        const std::string name = raw_name != nullptr ? raw_name : "";
        const auto unsafe = [&name] { return std::unexpected(core::fill("The update package holds an unsafe entry: {}", {name})); };
        const auto parts = safe_parts(name);
        // Hard links are refused outright, since they name their target by path and would need
        // checks of their own.
        if (!parts || archive_entry_hardlink(entry) != nullptr) return unsafe();
        if (parts->empty()) return {};  // the archive's own "./"
        // The first entry with a name fixes the top folder: after app/bin/x, an entry other/y is
        // refused. That the name really is a folder is left to check_bundle.
        if (top_.empty()) top_ = parts->front();
        if (parts->front() != top_) return std::unexpected(std::string("The update package holds more than one folder"));

        const mode_t type = archive_entry_filetype(entry);
        const mode_t mode = archive_entry_perm(entry) & 0777;  // never setuid, setgid or sticky
        // Opens everything above the last name, so what follows creates just `leaf`, relative to a
        // descriptor that no link could have redirected.
        auto folder = open_folder(stage_, *parts, parts->size() - 1, name);
        if (!folder) return std::unexpected(folder.error());
        const char* leaf = parts->back().c_str();
        if (type == AE_IFDIR) {
            // The folder may exist already, made by open_folder for an earlier entry. Its mode is
            // then set from this entry all the same.
            if (::mkdirat(folder->get(), leaf, 0700) != 0 && errno != EEXIST) {
                return std::unexpected(os_failure("Could not create a folder of the update"));
            }
            // Reopened without following links, so that the mode change cannot reach through a
            // link of the same name. The owner's bits are added below because later entries may
            // still have to be written into a folder listed as read-only.
            UniqueFd made(::openat(folder->get(), leaf, kDirFlags));
            if (!made) return unsafe();
            ::fchmod(made.get(), mode | S_IRWXU);
            return {};
        }
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            // The text alone is judged here, since the folders and links that the target steps
            // through may come later in the package.
            if (target == nullptr || !link_stays_inside(*parts, target)) return unsafe();
            if (::symlinkat(target, folder->get(), leaf) != 0) return unsafe();
            // Kept for the check at the end of extract, with the parts, as the target is relative
            // to the link's own folder.
            links_.push_back({name, *parts, target});
            return {};
        }
        if (type != AE_IFREG) return unsafe();  // devices, FIFOs, sockets
        // O_EXCL refuses a second entry with the same name, and a link standing there. The file
        // starts as 0600 and gets its own mode once written, so a read-only file needs no special
        // care.
        UniqueFd file(::openat(folder->get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) return unsafe();
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            // Each block comes with its offset in the file, and pwrite places it there, so gaps in
            // a sparse entry stay unwritten.
            const int read = archive_read_data_block(reader, &block, &size, &offset);
            if (read == ARCHIVE_EOF) break;
            if (read != ARCHIVE_OK) return std::unexpected(unreadable(reader));
            // Compared with what is left, so the sum cannot overflow: `bytes_` never exceeds the
            // limit. With a limit of 100 and 90 written, a block of 10 fits and one of 11 is
            // refused.
            if (size > limits_.bytes - bytes_) {
                return std::unexpected(std::string("The update package is larger than allowed once unpacked"));
            }
            bytes_ += size;
            // A short write counts as a failure, just as an error does.
            if (::pwrite(file.get(), block, size, offset) != static_cast<ssize_t>(size)) {
                return std::unexpected(os_failure("Could not write the update"));
            }
        }
        // The contents are flushed file by file here; fsync_tree later does the same for the
        // folders that name them.
        if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) {
            return std::unexpected(os_failure("Could not write the update"));
        }
        return {};
    }

    // What the final check needs of a link: the entry's name for the message, its parts and its
    // target.
    struct Link {
        std::string name;
        std::vector<std::string> parts;
        std::string target;
    };

    const int stage_;
    const ExtractLimits limits_;
    std::vector<Link> links_;
    std::uint64_t entries_ = 0;
    std::uint64_t bytes_ = 0;
    std::string top_;
};

// Every folder of the tree made durable, itself last.
bool fsync_tree(int folder) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate and `folder`
    // stays usable for openat and the last fsync.
    UniqueFd listing(::dup(folder));
    DIR* dir = ::fdopendir(listing.release());
    if (dir == nullptr) return false;
    bool ok = true;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == ".." || item->d_type != DT_DIR) continue;
        UniqueFd child(::openat(folder, item->d_name, kDirFlags));
        // Children come before their parent. After a failure the rest is no longer synced, as the
        // result is settled.
        ok = ok && child && fsync_tree(child.get());
    }
    ::closedir(dir);
    return ok && ::fsync(folder) == 0;
}

// Accepts the staged tree only if it is a bundle of the expected identifier and version, and syncs
// its folders last, so that the swap exposes a tree whose folders have been flushed.
[[nodiscard]] std::expected<void, std::string> check_bundle(int stage, const std::string& top, std::string_view version) {
    UniqueFd tree(::openat(stage, top.c_str(), kDirFlags));
    struct stat info {};
    // Settled before the manifest is looked at, because fstat reuses `info`. A link named bin does
    // not count as the folder.
    const bool has_bin = tree && ::fstatat(tree.get(), "bin", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    UniqueFd manifest(tree ? ::openat(tree.get(), "bundle.json", O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (!has_bin || !manifest || ::fstat(manifest.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kBundleJsonLimit) {
        return std::unexpected(std::string("The update package is not a Veltrane bundle"));
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    if (::pread(manifest.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        return std::unexpected(os_failure("Could not read the update's bundle.json"));
    }
    // A repeated key makes the parse fail, so the manifest cannot name two identifiers or versions
    // for different readers to pick from.
    const auto parsed = core::parse_json(text, core::DuplicateKeys::refuse);
    // Gives nothing for a failed parse, a missing key or a value that is not a string. Nothing
    // never equals a string, so the comparisons below refuse all of these.
    const auto text_member = [&parsed](const char* key) -> std::optional<std::string> {
        if (!parsed || !parsed->is_object() || !parsed->contains(key) || !(*parsed)[key].is_string()) return std::nullopt;
        return (*parsed)[key].get<std::string>();
    };
    if (text_member("identifier") != std::string(kBundleIdentifier)) {
        return std::unexpected(std::string("The update package is not a Veltrane bundle"));
    }
    if (text_member("version") != std::string(version)) {
        return std::unexpected(core::fill("The update package is not version {}", {version}));
    }
    if (!fsync_tree(tree.get())) return std::unexpected(os_failure("Could not write the update"));
    return {};
}

// Folders of earlier installs that were cut short.
void remove_stale_staging(const fs::path& parent, const std::string& prefix) {
    std::error_code ignored;
    for (const auto& item : fs::directory_iterator(parent, ignored)) {
        // Matches by prefix alone: for a bundle named app, each ".app.update-..." beside it is
        // deleted. Two installs of one bundle must therefore not overlap, or the second would
        // delete the first one's staging folder.
        if (item.path().filename().string().starts_with(prefix)) fs::remove_all(item.path(), ignored);
    }
}

// On success the old bundle is left inside `stage`, under `top` after an exchange or with
// ".previous" added after the two renames, and goes away with the staging folder.
[[nodiscard]] std::expected<void, std::string> swap_in(int parent, int stage, const std::string& top,
                                                       const std::string& bundle_name) {
    if (::renameat2(stage, top.c_str(), parent, bundle_name.c_str(), RENAME_EXCHANGE) == 0) return {};
    // These two mean that the exchange itself is not supported. Other errors, such as a missing
    // permission, are reported without trying the plain renames.
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(os_failure("Could not swap in the new bundle"));
    // No exchange on this file system: the old bundle moves aside, the new
    // one in, and the old one back should that fail.
    const std::string aside = top + ".previous";
    if (::renameat(parent, bundle_name.c_str(), stage, aside.c_str()) != 0) {
        return std::unexpected(os_failure("Could not swap in the new bundle"));
    }
    if (::renameat(stage, top.c_str(), parent, bundle_name.c_str()) != 0) {
        // Taken before the old bundle is moved back, since that rename may change errno.
        const std::string failure = os_failure("Could not swap in the new bundle");
        ::renameat(stage, aside.c_str(), parent, bundle_name.c_str());
        return std::unexpected(failure);
    }
    return {};
}

}  // namespace

std::expected<fs::path, std::string> installed_bundle_dir(const fs::path& executable) {
    const std::string refusal = "Install updates from the installed Veltrane bundle.";
    const fs::path bin = executable.parent_path();
    // For /opt/app/bin/tool the folder is /opt/app/bin and the bundle /opt/app. The test is on the
    // path as given; links in it are not resolved here.
    if (executable.empty() || bin.filename() != "bin") return std::unexpected(refusal);
    const fs::path bundle = bin.parent_path();
    struct stat info {};
    // lstat looks at the name itself, so a bundle.json that is a link is refused, as is one over
    // the size limit.
    if (::lstat((bundle / "bundle.json").c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kBundleJsonLimit) {
        return std::unexpected(refusal);
    }
    UniqueFd file(::open((bundle / "bundle.json").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const auto text = file ? core::read_all(file.get()) : std::unexpected(errno);
    // A failed read is turned into a failed parse, so that one test below covers both; the empty
    // message is never shown.
    const auto parsed = text ? core::parse_json(*text, core::DuplicateKeys::refuse)
                             : std::expected<core::Json, std::string>(std::unexpected(std::string()));
    if (!parsed || !parsed->is_object() || !parsed->contains("identifier") ||
        (*parsed)["identifier"] != std::string(kBundleIdentifier)) {
        return std::unexpected(refusal);
    }
    return bundle;
}

namespace {

// `open` is called once, on a fresh reader, and whatever it refers to must live until this
// returns.
[[nodiscard]] std::expected<void, std::string> install_bundle(const fs::path& bundle,
                                                              const std::function<int(archive*)>& open,
                                                              std::string_view version, const ExtractLimits& limits) {
    const fs::path parent_path = bundle.parent_path();
    const std::string bundle_name = bundle.filename().string();
    // The leading dot hides the folder, and the bundle's name keeps bundles that share a parent
    // from clearing each other's leftovers.
    const std::string staging_prefix = "." + bundle_name + ".update-";
    UniqueFd parent(::open(parent_path.c_str(), kDirFlags));
    if (!parent) return std::unexpected(os_failure("Could not open the bundle's folder"));
    remove_stale_staging(parent_path, staging_prefix);

    // Staged in the bundle's own parent because a rename cannot cross file systems.
    std::string staging = (parent_path / (staging_prefix + "XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's in `staging`, so the string is the real path
    // from here on. The folder is open to its owner alone.
    if (::mkdtemp(staging.data()) == nullptr) {
        return std::unexpected(os_failure("Could not stage the update beside the bundle"));
    }
    const auto discard_staging = [&staging] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };
    UniqueFd stage(::open(staging.c_str(), kDirFlags));
    if (!stage) {
        // The message is built first, because discard_staging may change errno.
        const std::string failure = os_failure("Could not stage the update beside the bundle");
        discard_staging();
        return std::unexpected(failure);
    }
    Extractor extractor(stage.get(), limits);
    auto top = extractor.extract(open);
    // A skipped step yields a success value, so the one that really failed is found by testing the
    // three in order.
    auto checked = top ? check_bundle(stage.get(), *top, version) : std::expected<void, std::string>();
    auto swapped = top && checked ? swap_in(parent.get(), stage.get(), *top, bundle_name)
                                  : std::expected<void, std::string>();
    if (!top || !checked || !swapped) {
        discard_staging();
        return std::unexpected(!top ? top.error() : !checked ? checked.error() : swapped.error());
    }
    ::fsync(parent.get());
    ::fsync(stage.get());
    // Comes after the two syncs: were the old bundle deleted before the swap reached the disk, a
    // crash could leave neither of them.
    discard_staging();  // now holding the old bundle
    return {};
}

}  // namespace

// The archive is read straight from `package`, so its bytes must stay valid during the call.
std::expected<void, std::string> install_bundle_package(const fs::path& bundle, std::string_view package,
                                                        std::string_view version, const ExtractLimits& limits) {
    return install_bundle(
        bundle, [package](archive* a) { return archive_read_open_memory(a, package.data(), package.size()); },
        version, limits);
}

std::expected<void, std::string> install_bundle_file(const fs::path& bundle, int package, std::string_view version,
                                                     const ExtractLimits& limits) {
    // A named local, because libarchive keeps a pointer to it and reads through it until the
    // extract ends.
    FileSource source{package};
    return install_bundle(
        bundle, [&source](archive* a) { return archive_read_open(a, &source, nullptr, FileSource::read, nullptr); },
        version, limits);
}

}  // namespace veltrane::updates
