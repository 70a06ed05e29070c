/*
 * Gathers candidate directories in order of precedence, then filters them once, so the first
 * spelling of a directory keeps its place and later ones are dropped. A runtime's text is resolved
 * either as a path or, for a bare name, by walking that same filtered list, which is also the
 * value meant for a child's PATH. The environment and the Node version directories are read during
 * each call.
 */
#include "discovery/search_path.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "core/text.hpp"
#include "discovery/known_runtimes.hpp"

namespace veltrane::discovery {

namespace {

// Per-user installers' directories; each known tool's own comes after the first.
constexpr std::string_view kLocalBin = ".local/bin";
constexpr std::array<std::string_view, 5> kHomeToolDirectories = {
    ".cargo/bin", ".volta/bin", ".bun/bin", "Library/pnpm", ".fnm/current/bin",
};

constexpr std::array<std::string_view, 7> kSystemDirectories = {
    "/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin",
};

// Node version managers keep one directory per installed version.
constexpr std::array<std::string_view, 3> kNodeVersionDirectories = {
    ".nvm/versions/node", ".local/share/fnm/node-versions", ".local/share/mise/installs/node",
};

// An unset variable gives nothing, while one set to nothing gives an empty view. The view points
// into the environment itself, so use it before anything changes that variable.
std::optional<std::string_view> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

// The entry names of a directory in byte order; nothing when it cannot be listed.
std::vector<std::string> sorted_entry_names(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return names;
    // A read error ends the loop just as the end of the directory does, leaving the names read so
    // far.
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    // Listing order differs between file systems; sorting makes the search order repeatable. It is
    // byte order, not version order: v18.1.0 comes before v9.1.0.
    std::sort(names.begin(), names.end());
    return names;
}

// The non-empty pieces of `list` between `separator`s.
std::vector<std::string_view> split_pieces(std::string_view list, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Each round moves start past a separator, so "/bin::/usr/bin" yields "/bin", then nothing for
    // the gap where end equals start, then "/usr/bin". When no separator is left, end becomes the
    // list's size and start passes it, which ends the loop. The pieces are views into the caller's
    // text.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(separator, start), list.size());
        if (end > start) pieces.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The path's components, so that /usr/bin, /usr/bin/, /usr//bin and
// /usr/./bin count as one entry. Nothing is resolved on disk.
std::vector<std::string_view> path_components(std::string_view path) {
    auto parts = split_pieces(path, '/');
    // ".." stays, because dropping it together with its parent could name another directory when
    // that parent is a link.
    std::erase(parts, std::string_view("."));
    return parts;
}

}  // namespace

std::string join_path(std::string_view directory, std::string_view relative) {
    if (relative.starts_with('/') || directory.empty()) return std::string(relative);
    std::string joined(directory);
    if (!joined.ends_with('/')) joined.push_back('/');
    joined.append(relative);
    return joined;
}

std::string build_extended_search_path(std::optional<std::string_view> inherited_path,
                                       std::optional<std::string_view> home) {
    std::vector<std::string> entries;
    if (inherited_path) {
        for (auto piece : split_pieces(*inherited_path, ':')) entries.emplace_back(piece);
    }
    // An empty HOME counts as unset. Otherwise join_path would return the bare relative names, and
    // the Node directories would be listed under the working directory.
    const bool use_home = home && !home->empty();
    if (use_home) {
        entries.push_back(join_path(*home, kLocalBin));
        for (const KnownRuntime& row : kKnownRuntimes) {
            if (!row.command_directory.empty()) entries.push_back(join_path(*home, row.command_directory));
        }
        for (auto directory : kHomeToolDirectories) entries.push_back(join_path(*home, directory));
    }
    for (auto directory : kSystemDirectories) entries.emplace_back(directory);
    if (use_home) {
        for (auto manager : kNodeVersionDirectories) {
            const std::string versions = join_path(*home, manager);
            // fnm keeps a version's files one level deeper: version v20.1.0 is searched at
            // v20.1.0/installation/bin, but at v20.1.0/bin for the other managers.
            const std::string_view bin = manager.find("fnm") != std::string_view::npos ? "installation/bin" : "bin";
            for (const auto& name : sorted_entry_names(versions)) {
                entries.push_back(join_path(join_path(versions, name), bin));
            }
        }
    }

    std::string joined;
    // Holds views into the strings of entries, so entries must not change from here on. Components
    // are compared, but the entry is written out as it was spelled.
    std::vector<std::vector<std::string_view>> kept;
    for (const auto& entry : entries) {
        // A relative entry would search the child's working directory; ':' cannot be written in the list.
        if (!entry.starts_with('/') || entry.find(':') != std::string::npos) continue;
        auto components = path_components(entry);
        if (std::find(kept.begin(), kept.end(), components) != kept.end()) continue;
        kept.push_back(std::move(components));
        if (!joined.empty()) joined.push_back(':');
        joined += entry;
    }
    return joined;
}

std::string extended_search_path() {
    return build_extended_search_path(environment_value("PATH"), environment_value("HOME"));
}

void set_command_path(core::SpawnOptions& command, std::string search_path) {
    command.set_env("PATH", std::move(search_path));
}

bool is_executable_file(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

std::expected<std::string, std::string> resolve_runtime_executable(std::string_view executable) {
    const std::string_view trimmed = core::trim_unicode_whitespace(executable);
    // The system calls stop reading at a NUL byte, so the file checked would not be the one the
    // text names.
    if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
        return std::unexpected("Runtime executable is empty or invalid");
    }
    const auto home = environment_value("HOME");
    std::string candidate = trimmed.starts_with("~/") && home ? join_path(*home, trimmed.substr(2))
                                                              : std::string(trimmed);

    // Any slash makes the text a path, which is never looked up in the search path. Without HOME,
    // "~/tool" keeps its tilde and is taken relative to the working directory.
    if (trimmed.find('/') != std::string_view::npos) {
        if (!candidate.starts_with('/')) {
            // Relative to where the application runs now, fixed here so the
            // file checked is the file started.
            char* directory = ::getcwd(nullptr, 0);
            // If the working directory cannot be had, the candidate stays relative and the check
            // below refuses it. The buffer was allocated by getcwd, hence the free.
            if (directory != nullptr) {
                candidate = join_path(directory, candidate);
                std::free(directory);
            }
        }
        if (candidate.starts_with('/') && is_executable_file(candidate)) return candidate;
        return std::unexpected(core::fill("Runtime executable not found or not executable: {}", {trimmed}));
    }

    const std::string search_path = extended_search_path();
    // The first match wins. The list holds only absolute directories, so the result is absolute
    // too.
    for (auto directory : split_pieces(search_path, ':')) {
        std::string path = join_path(directory, trimmed);
        if (is_executable_file(path)) return path;
    }
    return std::unexpected(core::fill("Runtime executable not found: {}", {trimmed}));
}

}  // namespace veltrane::discovery
