// search_workspace_entries through veltrane-cmd on real trees: the refusals
// in their order, roots made canonical and merged, matching, ranking, what
// the walk skips, its depth and answer limits, and folders that cannot be
// listed, checked as an unprivileged user (the tests run as root).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::TempDir;

// Directories are sent as given, without being made absolute or canonical, so tests can pass
// relative, empty and linked paths to the command's own checks.
std::string search_request(int id, const std::vector<std::string>& directories, const std::string& query) {
    return core::write_json_compact(
        {{"id", id}, {"cmd", "search_workspace_entries"}, {"args", {{"directories", directories}, {"query", query}}}});
}

// Creates the parent folders as well, so a single call can build a whole branch of a test tree.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    testing::write_file(path, "");
}

// Runs the requests with a data directory inside `dir`.
testing::CmdResult run(const TempDir& dir, const std::vector<std::string>& requests, const std::string& program = {}) {
    // The data directory is a sibling of the trees searched, so whatever the command stores there
    // does not turn up in results for those trees.
    return testing::run_cmd(requests, {{"XDG_DATA_HOME", (dir.path() / "data").string()}}, program);
}

// Gives the error as JSON text, so expected messages must be dumped the same way. An answer
// without an error gives "null", which equals no expected message.
std::string error_of(const testing::CmdResult& result, int id) { return result.answer(id).value("err", Json()).dump(); }

// The relative paths of the answer, in order.
std::vector<std::string> relative_paths(const Json& answer) {
    std::vector<std::string> paths;
    for (const Json& entry : answer["entries"]) paths.push_back(entry["relativePath"].get<std::string>());
    return paths;
}

// Several requests break two rules at once, and the message that comes back shows which check runs
// first.
TEST(SearchCommand, RefusesInTheOrderOfItsChecks) {
    TempDir dir;
    const std::string tree = (dir.path() / "tree").string();
    fs::create_directories(tree);
    touch(dir.path() / "file.txt");
    const std::string file = (dir.path() / "file.txt").string();
    const std::string missing = (dir.path() / "missing").string();
    const std::string long_query(1025, 'x');
    // Requests 1 and 2 have both a bad number of directories and a query one character over 1024:
    // the directories are judged first. Request 3 shows that the query's length is taken before
    // trimming, since its 1025 spaces are refused. Request 8 shows that directories are checked
    // one after another: the missing first one is reported before the relative second one.
    const auto result = run(dir, {
                                     search_request(1, {}, long_query),
                                     search_request(2, std::vector<std::string>(33, tree), long_query),
                                     search_request(3, {tree}, std::string(1025, ' ')),
                                     search_request(4, {tree}, std::string(1024, ' ')),
                                     search_request(5, {tree, "projects/app"}, ""),
                                     search_request(6, {""}, ""),
                                     search_request(7, {file}, ""),
                                     search_request(8, {missing, "relative"}, ""),
                                     search_request(9, {tree, tree + std::string("\0x", 2)}, ""),
                                 });
    // Request 4 is left out because it succeeds: 1024 spaces are within the limit and act as an
    // empty query, which matches the root itself. Request 9 is compared separately below.
    const std::pair<int, std::string> refusals[] = {
        {1, "Choose between 1 and 32 working directories"},
        {2, "Choose between 1 and 32 working directories"},
        {3, "File search query is too long"},
        {5, "Working directories must be absolute paths"},
        {6, "Working directories must be absolute paths"},
        {7, "Working directory is not a folder: " + file},
        {8, "Cannot open working directory " + missing + ": No such file or directory (os error 2)"},
    };
    for (const auto& [id, message] : refusals) EXPECT_EQ(error_of(result, id), Json(message).dump()) << id;
    EXPECT_EQ(result.answer(4)["ok"]["entries"][0]["relativePath"], ".");
    // A NUL byte names nothing the system could open.
    EXPECT_EQ(error_of(result, 9),
              Json("Cannot open working directory " + tree + std::string("\0x", 2) + ": Invalid argument (os error 22)")
                  .dump());
}

// The query " Src\Lib " is trimmed, its backslash becomes a slash and its case is ignored, so it
// matches as "src/lib". That finds Src/LIB and Src/Lib2 with their contents, but not
// docs/src-lib.md, which has a hyphen there.
TEST(SearchCommand, MergesRootsAndMatchesTheNormalizedQueryInRelativeAndFullPaths) {
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    touch(tree / "Src/LIB/main.rs");
    touch(tree / "docs/src-lib.md");
    touch(tree / "Src/Lib2/x");
    fs::create_symlink(tree, dir.path() / "link-to-tree");
    const std::string root = tree.string();
    // With the link added these are 32 directories, the most a call accepts. They all resolve to
    // the same root, so each match must still appear once.
    std::vector<std::string> copies(31, root);
    copies.push_back((dir.path() / "link-to-tree").string());
    const auto result = run(dir, {search_request(1, copies, " Src\\Lib "), search_request(2, {(tree / "Src").string()}, "SRC/lib")});

    const Json& found = result.answer(1)["ok"];
    EXPECT_EQ(relative_paths(found), (std::vector<std::string>{"Src/LIB", "Src/Lib2", "Src/LIB/main.rs", "Src/Lib2/x"}));
    EXPECT_EQ(found["truncated"], false);
    // Holds for the link as well: entries name the canonical root, not the path that was asked
    // for.
    for (const Json& entry : found["entries"]) EXPECT_EQ(entry["root"], root);
    EXPECT_EQ(found["entries"][2], Json({{"name", "main.rs"},
                                         {"path", root + "/Src/LIB/main.rs"},
                                         {"relativePath", "Src/LIB/main.rs"},
                                         {"root", root},
                                         {"kind", "file"}}));
    // The keys keep their order on the wire.
    EXPECT_NE(result.stdout_text.find(R"({"name":"LIB","path":)"), std::string::npos);
    // The answer's last entry is a file, so this text also shows that "kind" closes an entry and
    // that "truncated" follows the list.
    EXPECT_NE(result.stdout_text.find(R"("kind":"file"}],"truncated":false})"), std::string::npos);

    // Below the root "Src" only the full path holds the query.
    const Json& through_root = result.answer(2)["ok"];
    // The root itself is not listed, as its path ends in "Src" and so does not contain "src/lib".
    EXPECT_EQ(relative_paths(through_root), (std::vector<std::string>{"LIB", "Lib2", "LIB/main.rs", "Lib2/x"}));
}

// The exact match "read" is a file and still precedes the folder "reader", so the kind of match
// counts before the kind of entry. Among the prefix matches the folder leads, README.md sorts
// before readme.md, and the two files named readme.md are separated by their paths. thread.rs only
// contains the query and comes last; "ab" does not match.
TEST(SearchCommand, RanksExactNamesThenPrefixesWithFoldersFirstThenByNameAndPath) {
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    for (const char* file : {"thread.rs", "readme.md", "README.md", "read", "zz/readme.md", "ab"}) touch(tree / file);
    fs::create_directories(tree / "reader");
    const auto result = run(dir, {search_request(1, {tree.string()}, "read"), search_request(2, {"/"}, "/")});
    EXPECT_EQ(relative_paths(result.answer(1)["ok"]),
              (std::vector<std::string>{"read", "reader", "README.md", "readme.md", "zz/readme.md", "thread.rs"}));
    // The file-system root has no last component: its name is "/", which
    // equals the query "/", so it comes first.
    EXPECT_EQ(result.answer(2)["ok"]["entries"][0],
              Json({{"name", "/"}, {"path", "/"}, {"relativePath", "."}, {"root", "/"}, {"kind", "folder"}}));
}

// An empty query matches whatever the walk reports, so an entry missing from the answer was
// skipped by the walk and not filtered out by the query.
TEST(SearchCommand, SkipsDependencyFoldersAndLinksAndReportsAnEntryOnce) {
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    const fs::path outside = dir.path() / "outside";
    touch(outside / "secret/inner.txt");
    touch(tree / "target");  // a file of a skipped name
    touch(tree / ".git");    // a submodule's .git file
    touch(tree / "node_modules/pkg/index.js");
    touch(tree / "keep/.cache/c");
    touch(tree / "keep/main.rs");
    fs::create_symlink(outside, tree / "folder-link");
    fs::create_symlink(outside / "secret/inner.txt", tree / "file-link");
    touch(tree / "nested/inner.txt");
    touch(dir.path() / "deps/node_modules/pkg.js");
    // A pipe is neither a file nor a folder, so it must not be reported.
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);

    // The folder nested is both a root and part of the other root, so its entries can be reached
    // twice. The second request makes a folder with a skipped name the root.
    const auto result = run(dir, {search_request(1, {tree.string(), (tree / "nested").string()}, ""),
                                  search_request(2, {(dir.path() / "deps/node_modules").string()}, "")});
    const Json& found = result.answer(1)["ok"];
    std::vector<std::string> paths;
    for (const Json& entry : found["entries"]) paths.push_back(entry["path"].get<std::string>());
    // Sorted because only the set of paths matters here; ranking has its own test.
    std::sort(paths.begin(), paths.end());
    const std::string t = tree.string();
    // The files target and .git are absent like the folders node_modules and .cache: a skipped
    // name counts whatever kind of entry has it. Neither link appears, nor anything behind one.
    EXPECT_EQ(paths, (std::vector<std::string>{t, t + "/keep", t + "/keep/main.rs", t + "/nested",
                                               t + "/nested/inner.txt"}));
    // The nested root reached inner.txt first and reported itself as a root.
    for (const Json& entry : found["entries"]) {
        if (entry["name"] == "inner.txt") {
            EXPECT_EQ(entry["root"], t + "/nested");
        }
        if (entry["name"] == "nested") {
            EXPECT_EQ(entry["relativePath"], ".");
        }
    }
    // The skipped names apply to entries found during the walk, not to a root the caller chose.
    EXPECT_EQ(relative_paths(result.answer(2)["ok"]), (std::vector<std::string>{".", "pkg.js"}));
}

// Both limits are tested at their edge and one step past it, since "truncated" must be false when
// the answer is complete and true as soon as something was left out.
TEST(SearchCommand, ListsTwentyFourLevelsAndAnswersSixtyEntries) {
    TempDir dir;
    // A chain of 24 folders ends with a file at level 25; one of 25 has a
    // folder at level 25, reported but not listed.
    fs::path deep = dir.path() / "deep", deeper = dir.path() / "deeper";
    for (int level = 1; level <= 24; ++level) deep /= "d" + std::to_string(level);
    for (int level = 1; level <= 25; ++level) deeper /= "d" + std::to_string(level);
    touch(deep / "end.txt");
    touch(deeper / "end.txt");
    const fs::path sixty = dir.path() / "sixty";
    // 59 files and the root itself make exactly 60 entries.
    for (int i = 0; i < 59; ++i) touch(sixty / ("f" + std::to_string(i)));
    const auto result = run(dir, {search_request(1, {(dir.path() / "deep").string()}, "end"),
                                  search_request(2, {(dir.path() / "deeper").string()}, "d25"), search_request(3, {sixty.string()}, "")});
    const Json& at_24 = result.answer(1)["ok"];
    ASSERT_EQ(at_24["entries"].size(), 1u);
    EXPECT_EQ(at_24["entries"][0]["name"], "end.txt");
    EXPECT_EQ(at_24["truncated"], false);
    const Json& at_25 = result.answer(2)["ok"];
    // Listing d25 would have added its end.txt, whose path also contains "d25", so a single entry
    // proves that the walk stopped there.
    ASSERT_EQ(at_25["entries"].size(), 1u);
    EXPECT_EQ(at_25["entries"][0]["kind"], "folder");
    EXPECT_EQ(at_25["truncated"], true);
    EXPECT_EQ(result.answer(3)["ok"]["entries"].size(), 60u);
    EXPECT_EQ(result.answer(3)["ok"]["truncated"], false);

    touch(sixty / "f59");
    // The new file makes 61 entries, so one is dropped. This needs a second run because the first
    // had to see the folder without it.
    const auto sixty_one = run(dir, {search_request(1, {sixty.string()}, "")});
    EXPECT_EQ(sixty_one.answer(1)["ok"]["entries"].size(), 60u);
    EXPECT_EQ(sixty_one.answer(1)["ok"]["truncated"], true);
}

// A test of a refused permission proves nothing as root: veltrane-cmd runs
// as nobody through setpriv, over a tree that nobody owns.
TEST(SearchCommand, AFolderThatCannotBeListedCutsTheWalkButARootFailsTheCall) {
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    touch(tree / "open/visible.txt");
    touch(tree / "locked/hidden.txt");
    touch(dir.path() / "closed/x.txt");
    // Made in advance so that the ownership change below covers it: the unprivileged process may
    // not create entries in the temporary directory itself.
    fs::create_directories(dir.path() / "data");
    // Stays empty when the tests do not run as root, which is what run passes by default.
    std::string program;
    if (::geteuid() == 0) {
        const fs::path wrapper = dir.path() / "as-nobody";
        // exec replaces the shell, so the command itself takes over the process and its streams.
        // Clearing the groups drops any that root would otherwise pass on.
        testing::write_file(wrapper, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                         std::string(VELTRANE_CMD_PATH) + "\n");
        fs::permissions(wrapper, fs::perms::owner_all);
        // The iterator visits what is inside the temporary directory but not the directory itself,
        // which keeps its owner and is opened up separately below. lchown changes a link and not
        // its target.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        }
        // Others get only the execute bit: they can pass through to the trees inside but cannot
        // list or change this directory.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
        program = wrapper.string();
    }
    // Done last, once the files inside exist, because the owner is shut out as well when the tests
    // do not run as root.
    fs::permissions(tree / "locked", fs::perms::none);
    // Without the read bit the folder can still be entered but not listed, so the call gets past
    // opening the root and fails with "Cannot list" and not "Cannot open".
    fs::permissions(dir.path() / "closed", fs::perms::owner_write | fs::perms::owner_exec);

    const auto result = run(dir, {search_request(1, {tree.string()}, ""), search_request(2, {(dir.path() / "closed").string()}, "")},
                            program);
    const Json& found = result.answer(1)["ok"];
    // The folder locked is itself reported, as its name comes from listing its parent; only
    // hidden.txt is lost, which sets "truncated". Folders come first by name, and the root sorts
    // under its name "tree", after "open", although its relative path is ".".
    EXPECT_EQ(relative_paths(found), (std::vector<std::string>{"locked", "open", ".", "open/visible.txt"}));
    EXPECT_EQ(found["truncated"], true);
    EXPECT_EQ(error_of(result, 2),
              Json("Cannot list " + (dir.path() / "closed").string() + ": Permission denied (os error 13)").dump());
}

}  // namespace
}  // namespace veltrane::media
