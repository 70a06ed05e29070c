/*
 * Decides whether an older data directory has to be taken over and, if so, builds the new one from
 * it. `migrate_previous_brand_data` does the deciding and owns the staging directory's lifetime;
 * `stage_and_publish_migration` runs the steps inside it. Copying and verifying are two separate
 * recursive walks that both list the source afresh through `list_directory`, so a source that
 * changes in between can be noticed. Each step returns at its first failure with a user-facing
 * message, and nothing appears under the final name before the closing rename.
 */
#include "storage/brand_migration.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "core/data_files.hpp"
#include "core/file_io.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "storage/workspace_open.hpp"

namespace veltrane::storage {
namespace {

using Result = std::expected<void, std::string>;
namespace fs = std::filesystem;

// The answer for a difference found by comparison: another number of entries, another kind, or
// other bytes. Failed system calls are reported with their own error text instead.
constexpr std::string_view kChanged = "Previous app data changed during migration; original preserved";

[[nodiscard]] Result fail(std::string_view pattern, int error_number) {
    return std::unexpected(core::fill(pattern, {core::os_error_text(error_number)}));
}

enum class EntryKind { directory, regular, other };

EntryKind kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISREG(mode)) return EntryKind::regular;
    return EntryKind::other;  // symbolic links included: they are never followed
}

struct Entry {
    std::string name;
    EntryKind kind;
};

// Keeps the failed step beside the error number because `copy_previous_tree` words each step
// differently; `verify_migrated_tree` uses only the number.
struct ListFailure {
    enum class Step { open, entry, inspect } step;
    int error;
};

// The entries of a directory with their own kinds (links not followed).
[[nodiscard]] std::expected<std::vector<Entry>, ListFailure> list_directory(const fs::path& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return std::unexpected(ListFailure{ListFailure::Step::open, errno});
    std::vector<Entry> entries;
    for (;;) {
        // A null result from readdir means either the end or an error, and only errno tells them
        // apart. It must be cleared before each call, or a stale value would turn a normal end
        // into a failure.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return std::unexpected(ListFailure{ListFailure::Step::entry, errno});
            return entries;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Links, sockets, pipes and devices keep this value, which later makes the copy stop.
        EntryKind kind = EntryKind::other;
        if (entry->d_type == DT_DIR) {
            kind = EntryKind::directory;
        } else if (entry->d_type == DT_REG) {
            kind = EntryKind::regular;
        } else if (entry->d_type == DT_UNKNOWN) {
            // Some filesystems do not report a type in the directory entry, so it is looked up
            // here. Without AT_SYMLINK_NOFOLLOW a link would be classified as whatever it points
            // to.
            struct stat info {};
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                return std::unexpected(ListFailure{ListFailure::Step::inspect, errno});
            }
            kind = kind_of(info.st_mode);
        }
        entries.push_back({name, kind});
    }
}

// Streams the source into the target through an 8 KiB buffer; the error number of a failure.
int copy_file_contents(int source, int target) {
    std::array<char, 8192> buffer{};
    for (;;) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n == 0) return 0;
        if (n < 0) {
            // A signal interrupted the read before any data arrived; nothing was consumed, so the
            // read is simply repeated.
            if (errno == EINTR) continue;
            return errno;
        }
        const auto written = core::write_all(target, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (!written) return written.error();
    }
}

[[nodiscard]] Result copy_regular_file(const fs::path& source_path, const fs::path& target_path) {
    // The path was listed as a regular file earlier; O_NOFOLLOW makes the open fail if a symbolic
    // link has taken its place since.
    core::UniqueFd source(::open(source_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!source) return fail("Cannot read previous app data: {}", errno);
    auto target = core::open_data_file(target_path, false);
    if (!target) return std::unexpected(std::move(target.error()));
    if (const int error = copy_file_contents(source.get(), target->get()); error != 0) {
        return fail("Cannot copy previous app data: {}", error);
    }
    // Flushed file by file, before the rename can put the copy under its final name; otherwise a
    // power loss could leave a published directory with incomplete files.
    if (auto synced = core::sync_file(target->get()); !synced) {
        return fail("Cannot flush migrated app data: {}", synced.error());
    }
    return {};
}

// Copies depth first into `target`, which must already exist. It stops at the first failure and
// leaves the partial copy in place, because cleaning up belongs to the owner of the staging
// directory.
[[nodiscard]] Result copy_previous_tree(const fs::path& source, const fs::path& target) {
    auto entries = list_directory(source);
    if (!entries) {
        switch (entries.error().step) {
            case ListFailure::Step::open:
                return fail("Cannot read previous app data: {}", entries.error().error);
            case ListFailure::Step::entry:
                return fail("Cannot read previous app data entry: {}", entries.error().error);
            case ListFailure::Step::inspect:
                return fail("Cannot inspect previous app data: {}", entries.error().error);
        }
    }
    for (const Entry& entry : *entries) {
        const auto source_child = core::join_path_owned(source, entry.name);
        const auto target_child = core::join_path_owned(target, entry.name);
        Result copied;
        switch (entry.kind) {
            case EntryKind::directory:
                copied = core::ensure_private_directory(target_child);
                // The child directory has to exist before the recursive call writes into it.
                if (copied) copied = copy_previous_tree(source_child, target_child);
                break;
            case EntryKind::regular:
                copied = copy_regular_file(source_child, target_child);
                break;
            case EntryKind::other:
                // One such entry fails the whole migration; skipping it would publish an
                // incomplete copy.
                return std::unexpected(std::string("Previous app data contains a symlink or special file; preserved"));
        }
        if (!copied) return copied;
    }
    return {};
}

// Equal sizes and equal bytes, compared 64 KiB at a time; the error number of an I/O failure.
[[nodiscard]] std::expected<bool, int> files_equal(const fs::path& first_path, const fs::path& second_path) {
    core::UniqueFd first(::open(first_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!first) return std::unexpected(errno);
    core::UniqueFd second(::open(second_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!second) return std::unexpected(errno);
    struct stat first_info {}, second_info {};
    if (::fstat(first.get(), &first_info) != 0 || ::fstat(second.get(), &second_info) != 0) {
        return std::unexpected(errno);
    }
    // Settles most differences without reading. The loop below still has to cope with files whose
    // length changes after this point.
    if (first_info.st_size != second_info.st_size) return false;
    std::vector<char> first_buffer(65536), second_buffer(65536);
    for (;;) {
        auto got = core::read_up_to(first.get(), first_buffer.data(), first_buffer.size());
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return true;
        // Asks for exactly as many bytes as the first file gave, so both stay at the same offset.
        // With full reads, 100,000 bytes are compared as 65,536, then 34,464, and the next read of
        // 0 ends the loop as equal. A shorter second file gives a smaller count and thus false.
        auto other = core::read_up_to(second.get(), second_buffer.data(), *got);
        if (!other) return std::unexpected(other.error());
        if (*other != *got || std::memcmp(first_buffer.data(), second_buffer.data(), *got) != 0) return false;
    }
}

// Walks the source again and looks up each of its names in the copy. Equal entry counts together
// with every source name being found mean that neither side has an extra entry at this level.
[[nodiscard]] Result verify_migrated_tree(const fs::path& source, const fs::path& target) {
    auto entries = list_directory(source);
    if (!entries) return fail("Cannot verify previous app data: {}", entries.error().error);
    auto copied = list_directory(target);
    if (!copied) return fail("Cannot verify migrated app data: {}", copied.error().error);
    if (copied->size() != entries->size()) return std::unexpected(std::string(kChanged));

    for (const Entry& entry : *entries) {
        const auto source_child = core::join_path_owned(source, entry.name);
        const auto target_child = core::join_path_owned(target, entry.name);
        struct stat target_info {};
        // With a and b in the source but a and c in the copy, the counts agree at 2 and the lookup
        // of b fails here, so the message carries the system error rather than `kChanged`.
        if (::lstat(target_child.c_str(), &target_info) != 0) return fail("Cannot verify migrated app data: {}", errno);
        const EntryKind target_kind = kind_of(target_info.st_mode);
        if (entry.kind == EntryKind::directory && target_kind == EntryKind::directory) {
            if (auto verified = verify_migrated_tree(source_child, target_child); !verified) return verified;
        } else if (entry.kind == EntryKind::regular && target_kind == EntryKind::regular) {
            auto equal = files_equal(source_child, target_child);
            if (!equal) return fail("Cannot verify migrated app data: {}", equal.error());
            if (!*equal) return std::unexpected(std::string(kChanged));
        } else {
            // The kinds differ, or the source now holds an entry that is neither a directory nor a
            // regular file.
            return std::unexpected(std::string(kChanged));
        }
    }
    return {};
}

[[nodiscard]] Result quick_check_database(const fs::path& path) {
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error rather than a new empty database.
    // Write access lets SQLite recover from a journal or write-ahead log that was copied along,
    // and that happens in the staged copy.
    const int opened = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite usually hands back a handle even when opening fails, and it must be closed then too;
    // it is null only when memory for it ran out, hence the `sqlite3_errstr` fallback below.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(handle, sqlite3_close_v2);
    if (opened != SQLITE_OK) {
        return std::unexpected(core::fill("Cannot open migrated workspace database: {}",
                                          {handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(opened)}));
    }
    sqlite3_stmt* raw = nullptr;
    std::string verdict;
    int result = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &raw, nullptr);
    // Declared after `db`, so it is destroyed first and the statement is finalized before the
    // connection closes.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    // If preparing failed, `result` keeps that error and the branch below reports it.
    if (result == SQLITE_OK) result = sqlite3_step(statement.get());
    if (result != SQLITE_ROW) {
        // SQLITE_DONE is not an error and has no useful message of its own, so a text is supplied.
        const std::string reason = result == SQLITE_DONE ? "query returned no rows" : sqlite3_errmsg(db.get());
        return std::unexpected(core::fill("Cannot verify migrated workspace database: {}", {reason}));
    }
    // The first row is enough: an intact database yields the single row "ok", a damaged one yields
    // descriptions of problems.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    if (text == nullptr || std::string_view(text) != "ok") {
        return std::unexpected(std::string("Migrated workspace database failed integrity check; original preserved"));
    }
    return {};
}

}  // namespace

Result stage_and_publish_migration(const fs::path& previous, const fs::path& staging, const fs::path& data_dir) {
    if (auto copied = copy_previous_tree(previous, staging); !copied) return copied;
    // Must run before the database check: SQLite may modify the staged files while opening them,
    // and the byte comparison would then report a change that never happened in the source.
    if (auto verified = verify_migrated_tree(previous, staging); !verified) return verified;

    const auto database = core::join_path_owned(staging, std::string(kWorkspaceDatabaseName));
    struct stat info {};
    // The database is optional; a tree in which it is not found goes on to publication without
    // this check.
    if (::lstat(database.c_str(), &info) == 0) {
        if (auto checked = quick_check_database(database); !checked) return checked;
    }
    // Fails rather than replace anything that appeared at the data directory meanwhile.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, data_dir.c_str(), RENAME_NOREPLACE) != 0) {
        return fail("Cannot publish migrated app data without replacing existing data: {}", errno);
    }
    core::flush_directory(data_dir.parent_path());  // the rename lasts only once its directory is flushed
    return {};
}

Result migrate_previous_brand_data(const fs::path& data_dir, std::string_view bundle_identifier,
                                   std::string_view previous_bundle_identifier) {
    // The comparison uses the last path component, so a path with a trailing slash is refused as
    // well: its filename is empty.
    if (data_dir.filename() != bundle_identifier) {
        return std::unexpected(std::string("Unexpected Veltrane data directory; migration was not attempted"));
    }
    const auto parent = data_dir.parent_path();
    // A bare relative name such as "app" has an empty parent, which leaves no directory to look
    // for the sibling in.
    if (parent.empty()) return std::unexpected(std::string("Veltrane data directory has no parent"));

    struct stat info {};
    if (::lstat(data_dir.c_str(), &info) == 0) {
        // An existing directory, even an empty one, ends the matter with success; this is what
        // keeps later starts from migrating again. As lstat does not follow links, a link to a
        // directory falls through to the error.
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(std::string("Veltrane data path is not a regular directory; preserved"));
    }
    // Only a definite "does not exist" lets the migration go on; after any other error the path
    // might be occupied.
    if (errno != ENOENT) return fail("Cannot inspect Veltrane data directory: {}", errno);

    const auto previous = core::join_path_owned(parent, std::string(previous_bundle_identifier));
    if (::lstat(previous.c_str(), &info) != 0) {
        // Nothing to take over, as on a first installation; the data directory is left for the
        // caller to create.
        if (errno == ENOENT) return {};
        return fail("Cannot inspect previous app data: {}", errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::unexpected(std::string("Previous app data is not a regular directory; preserved"));
    }

    // Staging lies in the same parent because a rename cannot cross filesystems. The fresh UUID
    // keeps a directory left by an interrupted run from colliding with this one.
    const auto staging =
        core::join_path_owned(parent, core::fill(".{}.migration-{}", {bundle_identifier, core::new_uuid_v4()}));
    if (auto created = core::ensure_private_directory(staging); !created) return created;
    auto published = stage_and_publish_migration(previous, staging, data_dir);
    if (!published) {
        std::error_code ignored;
        // A cleanup error is dropped so that the caller gets the reason the migration failed.
        // After a success there is nothing to remove, as the rename has moved the staging
        // directory away.
        fs::remove_all(staging, ignored);
    }
    return published;
}

}  // namespace veltrane::storage
