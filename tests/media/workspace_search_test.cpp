// The workspace search's order and limits, with a scripted tree and clock
// where a real one would be too large or too slow to build: the 30,000
// examined entries both ways, the read allowance, the deadline, and the
// answer's order.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "media/workspace_search.hpp"
#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Folders by their relative path ("" is the root); a folder missing from the
// map cannot be listed. Records the allowance of every listing.
struct ScriptedTree {
    std::map<std::string, std::vector<ListedEntry>> folders;
    // One pair per call in call order, the relative path and the limit passed with it; tests that
    // reuse a tree have to clear this between searches.
    std::vector<std::pair<std::string, std::size_t>> listings;
};

// Answers listings from a borrowed ScriptedTree, which must outlive the search. The record of
// calls sits in the tree, so a test can still read it once the lister is gone. The unnamed first
// argument is ignored, so the answer depends on the relative path alone.
class ScriptedLister final : public DirectoryLister {
public:
    explicit ScriptedLister(ScriptedTree& tree) : tree_(tree) {}
    [[nodiscard]] std::expected<std::vector<ListedEntry>, int> list(std::size_t, std::string_view relative,
                                                                    std::size_t limit) override {
        // Recorded before the lookup, so a refused listing leaves its trace too.
        tree_.listings.emplace_back(std::string(relative), limit);
        auto found = tree_.folders.find(std::string(relative));
        // EACCES is 13 on Linux, which is where the "Permission denied (os error 13)" expected for
        // an unlistable root comes from.
        if (found == tree_.folders.end()) return std::unexpected(EACCES);
        auto entries = found->second;
        // A long folder is cut silently, with no error; the caller can only tell by receiving as
        // many entries as it asked for.
        if (entries.size() > limit) entries.resize(limit);
        return entries;
    }

private:
    ScriptedTree& tree_;
};

std::vector<ListedEntry> files(std::size_t count, const std::string& prefix = "f") {
    std::vector<ListedEntry> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back({prefix + std::to_string(i), ListedType::file});
    return entries;
}

// A clock that stands still for `calls` readings and then jumps past the budget.
SearchSystem scripted(ScriptedTree& tree, std::size_t calls_before_late = SIZE_MAX) {
    SearchSystem system;
    // The count is shared, so every copy of the lambda advances the same one.
    auto readings = std::make_shared<std::size_t>(0);
    system.now = [readings, calls_before_late] {
        const auto start = std::chrono::steady_clock::time_point{} + 1h;
        // The old count is compared with <=, so calls_before_late + 1 readings are in time: the
        // first sets the deadline and the given number follow. With 5, readings 1 to 6 return the
        // start and the seventh is late. SIZE_MAX leaves the clock still for good.
        return (*readings)++ <= calls_before_late ? start : start + 501ms;
    };
    // The root list is dropped, and the tree is captured by reference so that its listings reach
    // the test.
    system.make_lister = [&tree](std::vector<std::string>) { return std::make_unique<ScriptedLister>(tree); };
    return system;
}

TEST(WorkspaceSearchLimits, TheThirtyThousandthEntryEndsTheWalkOnlyWhenNothingIsLeft) {
    TempDir root;
    struct Case {
        const char* what;
        std::map<std::string, std::vector<ListedEntry>> folders;
        bool truncated;
    };
    // 29,999 files and the folder make exactly 30,000 entries. The walk then counts as cut
    // although the folder is empty, because it is still waiting to be listed.
    auto with_folder = files(29'999);
    with_folder.push_back({"zz-empty", ListedType::folder});
    // With "sub" the root holds 20,001 entries, so 9,999 below reach exactly 30,000 and 10,000 go
    // one over. This shows that the count runs across folders.
    auto split = files(20'000, "a");
    split.push_back({"sub", ListedType::folder});
    const Case cases[] = {
        {"30,000 files, the last entries of the walk", {{"", files(30'000)}}, false},
        {"30,001 files", {{"", files(30'001)}}, true},
        {"29,999 files and an empty folder still queued", {{"", with_folder}, {"zz-empty", {}}}, true},
        {"20,001 at the root, 9,999 below", {{"", split}, {"sub", files(9'999, "b")}}, false},
        {"20,001 at the root, 10,000 below", {{"", split}, {"sub", files(10'000, "b")}}, true},
    };
    for (const Case& c : cases) {
        ScriptedTree tree{c.folders, {}};
        // A query that matches nothing, so that only the walk can set the flag.
        auto result = search_workspace_blocking({root.path().string()}, "needle", scripted(tree));
        ASSERT_TRUE(result) << c.what << ": " << result.error();
        EXPECT_EQ(result->truncated, c.truncated) << c.what;
        EXPECT_TRUE(result->entries.empty()) << c.what;
    }
}

// The extra entry tells a folder that just fits from one that goes on.
TEST(WorkspaceSearchLimits, AListingIsReadOnlyToTheRemainingAllowancePlusOne) {
    TempDir root;
    auto top = files(100);
    top.push_back({"sub", ListedType::folder});
    ScriptedTree tree{{{"", top}, {"sub", files(50'000)}}, {}};
    auto result = search_workspace_blocking({root.path().string()}, "f1", scripted(tree));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->truncated);
    // The root's 100 files and "sub" use up 101 entries, which leaves 29,899; one more makes the
    // second limit 29,900, well short of the 50,000 files there.
    const std::vector<std::pair<std::string, std::size_t>> expected{{"", 30'001}, {"sub", 30'001 - 101}};
    EXPECT_EQ(tree.listings, expected);
}

// One tree serves three searches, each with a fresh clock. The empty query matches everything, so
// the number of entries shows how far each walk came.
TEST(WorkspaceSearchLimits, TheDeadlineStopsTheWalkBeforeTheNextEntryOrListing) {
    TempDir root;
    auto top = files(10);
    top.push_back({"sub", ListedType::folder});
    ScriptedTree tree{{{"", top}, {"sub", files(10, "s")}}, {}};
    // Readings after the one that sets the deadline: before the root's
    // listing, then one per entry, then before the next listing.
    auto cut_in_listing = search_workspace_blocking({root.path().string()}, "", scripted(tree, 1 + 4));
    // Of the five readings after the first, one precedes the root's listing and four admit f0 to
    // f3; the next is late, before f4.
    ASSERT_TRUE(cut_in_listing);
    EXPECT_TRUE(cut_in_listing->truncated);
    EXPECT_EQ(cut_in_listing->entries.size(), 1u + 4);  // the root and four files
    EXPECT_EQ(tree.listings.size(), 1u);

    tree.listings.clear();
    // Twelve readings cover the root's listing and its 11 entries. The thirteenth is late, so
    // "sub" is found but not listed.
    auto cut_before_listing = search_workspace_blocking({root.path().string()}, "", scripted(tree, 1 + 11));
    ASSERT_TRUE(cut_before_listing);
    EXPECT_TRUE(cut_before_listing->truncated);
    EXPECT_EQ(cut_before_listing->entries.size(), 1u + 11);
    EXPECT_EQ(tree.listings.size(), 1u);

    tree.listings.clear();
    auto in_time = search_workspace_blocking({root.path().string()}, "", scripted(tree));
    ASSERT_TRUE(in_time);
    EXPECT_FALSE(in_time->truncated);
    EXPECT_EQ(in_time->entries.size(), 1u + 11 + 10);
}

// A folder that fails below the root only sets the flag, and is itself still found: the root, two
// folders and the two files in "open" make five. A root that fails ends the search with an error
// instead.
TEST(WorkspaceSearchLimits, AFolderThatCannotBeListedCutsTheWalkAndTheRestGoesOn) {
    TempDir root;
    ScriptedTree tree{{{"", {{"locked", ListedType::folder}, {"open", ListedType::folder}}}, {"open", files(2)}}, {}};
    auto result = search_workspace_blocking({root.path().string()}, "", scripted(tree));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->truncated);
    EXPECT_EQ(result->entries.size(), 1u + 2 + 2);

    ScriptedTree unlistable_root{};
    auto refused = search_workspace_blocking({root.path().string()}, "", scripted(unlistable_root));
    EXPECT_EQ(refused.error(), "Cannot list " + root.path().string() + ": Permission denied (os error 13)");
}

TEST(WorkspaceSearchMatching, FindsTheQueryAnywhereInTheLowerCasedFullPath) {
    TempDir dir;
    // The capital R matters: the query "root/a" matches only if the root's own path is lower-cased
    // as well.
    const std::string root = (dir.path() / "Root").string();
    std::filesystem::create_directory(root);
    ScriptedTree tree{{{"", {{"a", ListedType::folder}, {"ΟΔΟΣ", ListedType::folder}}},
                       {"a", {{"b", ListedType::folder}}},
                       {"a/b", {{"c", ListedType::folder}, {"C.txt", ListedType::file}}},
                       {"a/b/c", {{"d", ListedType::file}}},
                       {"ΟΔΟΣ", {{"Σ.md", ListedType::file}}}},
                      {}};
    // The expected paths keep their own case. "b/c" finds a/b/C.txt through its lower-cased form,
    // and "t/a/b/" starts in the last letter of "Root" and leaves out a/b itself, which has no
    // slash after it. "οδοσ" finds nothing because the folder's last sigma becomes ς.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"b/c/d", {"a/b/c/d"}},  // across three components
        {"b/c", {"a/b/c", "a/b/C.txt", "a/b/c/d"}},
        {"root/a", {"a", "a/b", "a/b/c", "a/b/C.txt", "a/b/c/d"}},  // through the root's path
        {"t/a/b/", {"a/b/c", "a/b/C.txt", "a/b/c/d"}},
        {"οδος/σ", {"ΟΔΟΣ/Σ.md"}},  // final sigma in the folder, a lone one in the name
        {"οδοσ", {}},
    };
    for (const auto& [query, expected] : cases) {
        auto result = search_workspace_blocking({root}, query, scripted(tree));
        ASSERT_TRUE(result) << query;
        std::vector<std::string> found;
        for (const WorkspaceEntry& entry : result->entries) found.push_back(entry.relative_path);
        // Both sides are sorted since only membership is checked here; the order has its own
        // tests.
        std::sort(found.begin(), found.end());
        auto sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(found, sorted) << query;
    }
}

// Only name, path and kind vary between entries, so nothing else can decide an ordering test.
WorkspaceEntry entry(std::string name, std::string path, EntryKind kind = EntryKind::file) {
    return {std::move(name), std::move(path), "", "/w", kind};
}

TEST(WorkspaceEntryOrder, RanksExactThenPrefixThenFoldersThenNameThenPath) {
    // The three readme.md names are equal once lower-cased, so the path decides by bytes: "/w/R"
    // before "/w/a" before "/w/r".
    const std::vector<WorkspaceEntry> ordered{
        entry("read", "/w/z/read"),
        entry("ReadMe", "/w/ReadMe", EntryKind::folder),
        entry("README.md", "/w/README.md"),
        entry("readme.md", "/w/a/readme.md"),
        entry("readme.md", "/w/readme.md"),
        entry("docs", "/w/docs", EntryKind::folder),
        entry("thread.rs", "/w/thread.rs"),
    };
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            // Each pair is tried both ways and each entry against itself, so the comparison must
            // be strict: an entry never comes before itself.
            EXPECT_EQ(compare_workspace_entries("read", ordered[i], ordered[j]), i < j)
                << ordered[i].path << " before " << ordered[j].path;
        }
    }
    // The key's name is lower-cased while its path keeps its case, as the tie between the
    // readme.md entries needs.
    const auto key = workspace_entry_sort_key("read", ordered[2]);
    EXPECT_EQ(key.rank, 1);
    EXPECT_EQ(key.folder_flag, 1);
    EXPECT_EQ(key.name, "readme.md");
    EXPECT_EQ(key.path, "/w/README.md");
    EXPECT_EQ(workspace_entry_sort_key("", ordered[6]).rank, 1);  // every name begins with nothing
}

TEST(WorkspaceEntryOrder, KeepingTheFirstSixtyAnswersWhatAStableSortOfAllWould) {
    // Few distinct names and paths, so that keys tie up to the path and in
    // whole (only the finding order tells those apart).
    std::mt19937 random(7);
    // The sizes cover nothing, one, either side of the limit of sixty, and far beyond it.
    for (const std::size_t count : {0u, 1u, 59u, 60u, 61u, 500u}) {
        std::vector<FoundEntry> all;
        for (std::size_t i = 0; i < count; ++i) {
            // Five names, four folders and two kinds give at most 40 different keys, so from 59
            // entries on some must repeat.
            const std::string name = "n" + std::to_string(random() % 5);
            FoundEntry found{make_sort_key("n1", name, random() % 3 == 0 ? EntryKind::folder : EntryKind::file), 2, 0};
            found.key.path = "/w/" + std::to_string(random() % 4) + "/" + name;
            // The path has just been replaced, so the offset is worked out again: "/w/3/n1" has 7
            // characters and the name 2, which puts it at 5.
            found.name_offset = found.key.path.size() - name.size();
            all.push_back(std::move(found));
        }
        FirstInOrder best(kMaxSearchResults);
        for (const FoundEntry& found : all) {
            // Each entry goes to exactly one of offer and count_unkept, or offered() would not
            // come to the full count.
            if (best.could_keep(found.key)) {
                best.offer(found);
            } else {
                best.count_unkept();
            }
        }
        EXPECT_EQ(best.offered(), count);
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Indices are sorted, not entries, and stably, so that equal keys stay in the order they
        // were found.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return all[a].key < all[b].key; });
        const auto kept = best.take();
        ASSERT_EQ(kept.size(), std::min<std::size_t>(count, kMaxSearchResults));
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const WorkspaceEntry expected = all[order[i]].entry();
            EXPECT_EQ(kept[i].path, expected.path) << count << " #" << i;
            EXPECT_EQ(kept[i].kind, expected.kind) << count << " #" << i;
        }
    }
}

TEST(WorkspaceSearchQuery, IsTrimmedSlashedAndLowerCased) {
    // The ideographic and the no-break space are trimmed like ASCII white space, and the backslash
    // in "Src\Lib" becomes a slash. A query of spaces alone ends up empty.
    const std::pair<std::string, std::string> cases[] = {
        {" Src\\Lib ", "src/lib"},
        {"\u3000\u00A0ΟΔΟΣ\t\n", "οδος"},
        {"\u200Bx", "\u200Bx"},  // a zero-width space is no white space
        {"   ", ""},
    };
    for (const auto& [query, normalized] : cases) EXPECT_EQ(normalize_search_query(query), normalized) << query;
}

}  // namespace
}  // namespace veltrane::media
