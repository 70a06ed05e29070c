#include "media/workspace_search.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <unordered_set>

#include "core/text.hpp"
#include "core/unicode_case.hpp"

namespace veltrane::media {

namespace {

// Dependency, build and cache folders: never entered, and skipped as files
// too (a submodule's ".git" is a file). Compared byte for byte.
constexpr std::array<std::string_view, 7> kSkippedNames{".git",   ".next",       ".venv",       ".cache",
                                                        "target", "__pycache__", "node_modules"};

struct Root {
    std::string bytes;    // the canonical path
    std::string text;     // read as UTF-8
    std::string lowered;  // of the text
};

// A folder waiting to be listed: its path relative to its root as bytes
// (to open it), its full path as text (to answer) and lower-cased (to match).
struct WalkItem {
    std::size_t root = 0;
    std::string relative;
    std::string path_text;
    std::string path_lowered;
    bool path_matches = false;  // the lower-cased path holds the query, so everything below does too
    std::size_t depth = 0;
};

// Joins a path and a relative path with "/" ("/" itself takes none).
std::string join_under(std::string_view base, std::string_view relative) {
    std::string joined;
    joined.reserve(base.size() + 1 + relative.size());
    joined += base;
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += relative;
    return joined;
}

// The same for two relative paths, the first possibly empty.
std::string join_relative(std::string_view parent, std::string_view name) {
    if (parent.empty()) return std::string(name);
    return join_under(parent, name);
}

[[nodiscard]] std::expected<std::string, int> canonical_path(const std::string& directory) {
    // A path with a NUL byte names nothing the system can open.
    if (directory.find('\0') != std::string::npos) return std::unexpected(EINVAL);
    char* resolved = ::realpath(directory.c_str(), nullptr);
    if (resolved == nullptr) return std::unexpected(errno);
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
}

[[nodiscard]] std::expected<std::vector<Root>, std::string> resolve_roots(const std::vector<std::string>& directories) {
    std::vector<Root> roots;
    for (const std::string& directory : directories) {
        if (!directory.starts_with('/')) return std::unexpected(std::string("Working directories must be absolute paths"));
        auto canonical = canonical_path(directory);
        if (!canonical) {
            return std::unexpected(
                core::fill("Cannot open working directory {}: {}", {directory, core::os_error_text(canonical.error())}));
        }
        struct stat status {};
        if (::stat(canonical->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return std::unexpected(core::fill("Working directory is not a folder: {}", {directory}));
        }
        const bool seen =
            std::any_of(roots.begin(), roots.end(), [&](const Root& root) { return root.bytes == *canonical; });
        if (seen) continue;
        Root root;
        root.text = core::utf8_lossy(*canonical);
        root.lowered = core::to_lower_full(root.text);
        root.bytes = std::move(*canonical);
        roots.push_back(std::move(root));
    }
    return roots;
}

bool is_skipped_name(std::string_view name) {
    return std::find(kSkippedNames.begin(), kSkippedNames.end(), name) != kSkippedNames.end();
}

// One search: its roots, query, clock, lister and what it has found so far.
class Walk {
public:
    Walk(std::vector<Root> roots, std::string query, const SearchSystem& system)
        : roots_(std::move(roots)),
          query_(std::move(query)),
          system_(system),
          deadline_(system.now() + kSearchBudget),
          // With one root every path is reached once; only nested roots can meet a path again.
          track_reported_(roots_.size() > 1) {}

    [[nodiscard]] std::expected<WorkspaceSearchResult, std::string> run() {
        collect_roots();
        std::vector<std::string> root_paths;
        for (const Root& root : roots_) root_paths.push_back(root.bytes);
        lister_ = system_.make_lister(std::move(root_paths));
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            const Root& root = roots_[i];
            queue_.push_back({i, {}, root.text, root.lowered, matches(root.lowered), 0});
        }
        if (auto walked = walk(); !walked) return std::unexpected(std::move(walked.error()));
        WorkspaceSearchResult result;
        result.truncated = cut_ || best_.offered() > kMaxSearchResults;
        result.entries = best_.take();
        return result;
    }

private:
    bool past_deadline() const { return system_.now() > deadline_; }

    bool matches(std::string_view lowered) const { return lowered.find(query_) != std::string_view::npos; }

    // Whether the lower-cased full path of `lowered_name` in the folder
    // `item` holds the query. The relative path is the end of the full one,
    // so a match in it is a match in both, and lower-casing a path is
    // lower-casing its components: only where the query can still begin is
    // looked at, across the last "/" and into the name.
    bool matches_below(const WalkItem& item, std::string_view lowered_name) const {
        if (query_.empty() || item.path_matches) return true;
        const std::string_view folder = item.path_lowered;
        const std::size_t reach = std::min(folder.size(), query_.size() - 1);
        return matches(join_under(folder.substr(folder.size() - reach), lowered_name));
    }

    // Whether the path `relative` below `root` is new to the answer (and now recorded).
    bool first_report(const Root& root, std::string_view relative) {
        return !track_reported_ || reported_.insert(relative.empty() ? root.bytes : join_under(root.bytes, relative)).second;
    }

    void collect_roots() {
        for (const Root& root : roots_) {
            if (!matches(root.lowered) || !first_report(root, {})) continue;
            // "/" has no last component: its name is all of it.
            const std::size_t slash = root.text.rfind('/');
            const std::size_t name_offset = slash + 1 < root.text.size() ? slash + 1 : 0;
            std::string lowered_name = core::to_lower_full(std::string_view(root.text).substr(name_offset));
            FoundEntry found{make_sort_key(query_, std::move(lowered_name), EntryKind::folder), root.text.size(),
                             name_offset};
            found.key.path = root.text;
            best_.offer(std::move(found));
        }
    }

    [[nodiscard]] std::expected<void, std::string> walk() {
        while (!queue_.empty()) {
            WalkItem item = std::move(queue_.front());
            queue_.pop_front();
            if (past_deadline() || examined_ >= kMaxExaminedEntries) {
                cut_ = true;
                return {};
            }
            // One entry more than the allowance, so that an overflow shows.
            auto listing = lister_->list(item.root, item.relative, kMaxExaminedEntries + 1 - examined_);
            if (!listing) {
                if (item.depth == 0) {
                    return std::unexpected(core::fill(
                        "Cannot list {}: {}", {roots_[item.root].text, core::os_error_text(listing.error())}));
                }
                cut_ = true;
                continue;
            }
            std::sort(listing->begin(), listing->end(),
                      [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
            for (ListedEntry& listed : *listing) {
                if (examined_ >= kMaxExaminedEntries) {
                    cut_ = true;
                    break;
                }
                ++examined_;
                if (past_deadline()) {
                    cut_ = true;
                    break;
                }
                visit(item, std::move(listed));
            }
        }
        return {};
    }

    void visit(const WalkItem& item, ListedEntry listed) {
        if (is_skipped_name(listed.name) || listed.type == ListedType::other) return;
        const Root& root = roots_[item.root];
        const bool folder = listed.type == ListedType::folder;
        const std::string name_text = core::utf8_lossy(listed.name);
        std::string lowered_name = core::to_lower_full(name_text);
        const bool match = matches_below(item, lowered_name);
        std::string relative = folder || track_reported_ ? join_relative(item.relative, listed.name) : std::string();
        if (folder && item.depth >= kMaxSearchDepth) {
            cut_ = true;  // found, but not listed
        } else if (folder) {
            queue_.push_back({item.root, relative, join_under(item.path_text, name_text),
                              join_under(item.path_lowered, lowered_name), match, item.depth + 1});
        }
        if (!match || !first_report(root, relative)) return;
        FoundEntry found{make_sort_key(query_, std::move(lowered_name), folder ? EntryKind::folder : EntryKind::file),
                         root.text.size(), 0};
        if (!best_.could_keep(found.key)) {
            best_.count_unkept();
            return;
        }
        found.key.path = join_under(item.path_text, name_text);
        found.name_offset = found.key.path.size() - name_text.size();
        best_.offer(std::move(found));
    }

    std::vector<Root> roots_;
    std::string query_;
    const SearchSystem& system_;
    std::chrono::steady_clock::time_point deadline_;
    bool track_reported_;
    std::unique_ptr<DirectoryLister> lister_;
    std::deque<WalkItem> queue_;
    std::size_t examined_ = 0;
    bool cut_ = false;
    std::unordered_set<std::string> reported_;
    FirstInOrder best_{kMaxSearchResults};
};

}  // namespace

std::string normalize_search_query(std::string_view query) {
    std::string normalized(core::trim_unicode_whitespace(query));
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    return core::to_lower_full(normalized);
}

std::expected<WorkspaceSearchResult, std::string> search_workspace_blocking(std::vector<std::string> directories,
                                                                            std::string query,
                                                                            const SearchSystem& system) {
    if (directories.empty() || directories.size() > kMaxSearchDirectories) {
        return std::unexpected(std::string("Choose between 1 and 32 working directories"));
    }
    if (query.size() > kMaxSearchQueryBytes) return std::unexpected(std::string("File search query is too long"));
    std::string normalized = normalize_search_query(query);
    auto roots = resolve_roots(directories);
    if (!roots) return std::unexpected(std::move(roots.error()));
    return Walk(std::move(*roots), std::move(normalized), system).run();
}

}  // namespace veltrane::media
