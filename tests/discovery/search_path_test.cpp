/*
 * Checks how the list of search directories is built from PATH and HOME, and how a name or path is
 * resolved to an executable with it. The tests of the list mostly pass both values as arguments.
 * Resolving takes them from the environment, so those tests share a fixture that points PATH and
 * HOME into a temporary directory; some also change the working directory, which, like the
 * variables, belongs to the whole process.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/search_path.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Usable as a whole only where no earlier entry equals one of these; the other expected lists
// spell out what is left after repeats are dropped.
const std::string kSystem = "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// Each entry ends in a colon, so that the next group can be appended directly. The home is passed
// without a final slash.
std::string home_tools(const std::string& home) {
    std::string out;
    for (const char* directory :
         {".local/bin", ".kimi-code/bin", ".cargo/bin", ".volta/bin", ".bun/bin", "Library/pnpm", ".fnm/current/bin"}) {
        out += home + "/" + directory + ":";
    }
    return out;
}

// The given permissions replace the file's own, so a caller can also use this to make a file that
// is not executable.
void make_executable(const fs::path& path, fs::perms perms = fs::perms::owner_all) {
    fs::create_directories(path.parent_path());
    testing::write_file(path, "#!/bin/sh\necho tool\n");
    fs::permissions(path, perms);
}

TEST(ExtendedSearchPath, CollectsTheFourGroupsInOrderWithoutRepeats) {
    struct Case {
        const char* name;
        std::optional<std::string> path;
        std::optional<std::string> home;
        std::string expected;
    };
    // Entries are compared in a normal form but kept as first written. "/x//y", "/x/./y" and
    // "/x/y/" are one directory, listed as "/x//y"; in the first row "/usr/bin/" keeps its slash
    // and the system's "/usr/bin" is dropped. An empty HOME acts like a missing one.
    const std::vector<Case> cases = {
        {"inherited entries first; later equal entries dropped, the first kept as written",
         "/usr/bin/:/opt/homebrew/bin", "/Users/a",
         "/usr/bin/:/opt/homebrew/bin:" + home_tools("/Users/a") +
             "/opt/homebrew/sbin:/usr/local/bin:/bin:/usr/sbin:/sbin"},
        {"empty pieces left out; no home groups without HOME", "/bin::/usr/bin", std::nullopt,
         "/bin:/usr/bin:/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/sbin:/sbin"},
        {"repeated separators and dot components count as the same entry", "/x//y:/x/./y:/x/y/", "",
         "/x//y:" + kSystem},
        {"relative inherited entries would search the working directory", ".:bin::/tools:./bin", std::nullopt,
         "/tools:" + kSystem},
        {"a relative HOME adds nothing", std::nullopt, "home", kSystem},
        {"a trailing slash on HOME is not doubled", std::nullopt, "/h/", home_tools("/h") + kSystem},
        {"case matters", "/USR/BIN", std::nullopt, "/USR/BIN:" + kSystem},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_extended_search_path(c.path, c.home), c.expected) << c.name;
    }
}

TEST(ExtendedSearchPath, AddsTheBinOfEveryInstalledNodeVersionInByteOrder) {
    TempDir home;
    // Names are ordered by bytes, not as version numbers: "18.17.0" comes before "9.11.2" because
    // '1' sorts before '9', and "notes.txt" comes last.
    const fs::path mise = home.path() / ".local/share/mise/installs/node";
    fs::create_directories(mise / "9.11.2");
    fs::create_directories(mise / "18.17.0");
    testing::write_file(mise / "notes.txt", "a stray file counts too");
    fs::create_directories(home.path() / ".local/share/fnm/node-versions/20.11.0");
    fs::create_directories(home.path() / ".nvm/versions/node/v22.1.0");
    // A colon separates the entries of PATH, so this name would be read as two directories. It
    // must not appear in the result.
    fs::create_directories(home.path() / ".nvm/versions/node/odd:name");  // cannot be written in PATH

    const std::string h = home.path().string();
    // The Node directories follow the system ones, in the order nvm, fnm, mise, and only fnm has
    // "installation" before "bin". No bin directory was created above: entries are added without
    // checking that they exist.
    const std::string expected = "/bin:" + home_tools(h) +
                                 "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/bin:/usr/sbin:/sbin:" +
                                 h + "/.nvm/versions/node/v22.1.0/bin:" + h +
                                 "/.local/share/fnm/node-versions/20.11.0/installation/bin:" + h +
                                 "/.local/share/mise/installs/node/18.17.0/bin:" + h +
                                 "/.local/share/mise/installs/node/9.11.2/bin:" + h +
                                 "/.local/share/mise/installs/node/notes.txt/bin";
    EXPECT_EQ(build_extended_search_path("/bin", h), expected);
}

TEST(ExtendedSearchPath, ReadsPathAndHomeFromTheEnvironment) {
    ::setenv("PATH", "/from/env", 1);
    ::unsetenv("HOME");
    // HOME is unset, so the home and Node groups are missing.
    EXPECT_EQ(extended_search_path(), "/from/env:" + kSystem);
}

// Every test gets a new directory tree and sets PATH and HOME again, so what an earlier test did
// to them does not matter.
class ResolveExecutable : public ::testing::Test {
protected:
    // The two unusable entries come first in PATH, so finding "tool" in c shows that the search
    // passes over a directory and a file without an execute bit instead of stopping at the first
    // match.
    void SetUp() override {
        // Three directories that each hold something called "tool"; only the third is usable.
        fs::create_directories(dir_.path() / "a/tool");                                        // a directory
        make_executable(dir_.path() / "b/tool", fs::perms::owner_read | fs::perms::owner_write);  // no execute bit
        make_executable(dir_.path() / "real/tool-1.0");
        fs::create_directories(dir_.path() / "c");
        fs::create_symlink(dir_.path() / "real/tool-1.0", dir_.path() / "c/tool");
        const std::string d = dir_.path().string();
        ::setenv("PATH", (d + "/a:" + d + "/b:" + d + "/c").c_str(), 1);
        ::setenv("HOME", d.c_str(), 1);
    }
    // Joins without normalizing, so at("./real/tool-1.0") keeps its dot.
    std::string at(const std::string& relative) const { return (dir_.path() / relative).string(); }
    TempDir dir_;
};

TEST_F(ResolveExecutable, ResolvesBareNamesPathsAndHomePaths) {
    EXPECT_EQ(resolve_runtime_executable("tool"), at("c/tool"));  // the link is not resolved
    EXPECT_EQ(resolve_runtime_executable(" \t tool \n"), at("c/tool"));
    EXPECT_EQ(resolve_runtime_executable("\xE3\x80\x80tool\xC2\xA0"), at("c/tool"));  // Unicode blanks
    // A text with a slash is taken as a path and not searched for in PATH; "~/" stands for HOME.
    EXPECT_EQ(resolve_runtime_executable(at("real/tool-1.0")), at("real/tool-1.0"));
    EXPECT_EQ(resolve_runtime_executable("~/real/tool-1.0"), at("real/tool-1.0"));
}

TEST_F(ResolveExecutable, MakesARelativePathAbsolute) {
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    EXPECT_EQ(resolve_runtime_executable("real/tool-1.0"), at("real/tool-1.0"));
    // The working directory is put in front and the rest stays as typed, dot included.
    EXPECT_EQ(resolve_runtime_executable("./real/tool-1.0"), at("./real/tool-1.0"));
    EXPECT_EQ(resolve_runtime_executable("b/tool").error(), "Runtime executable not found or not executable: b/tool");
}

TEST_F(ResolveExecutable, RefusesWithTheMessageForEachCase) {
    struct Case {
        std::string input;
        std::string message;
    };
    // Without a slash the message says "not found"; with one it adds "or not executable". Both
    // quote the input trimmed but otherwise as typed, so "~/bin/codex" keeps its tilde. The
    // explicit length 5 keeps the NUL inside the string; without it the text would end at "to" and
    // be looked up as a name.
    const std::vector<Case> cases = {
        {"", "Runtime executable is empty or invalid"},
        {" \t\n", "Runtime executable is empty or invalid"},
        {std::string("to\0ol", 5), "Runtime executable is empty or invalid"},
        {"missing-tool", "Runtime executable not found: missing-tool"},
        {"  missing-tool ", "Runtime executable not found: missing-tool"},
        {"~", "Runtime executable not found: ~"},  // no slash: a bare name
        {"~/bin/codex", "Runtime executable not found or not executable: ~/bin/codex"},
        {at("b/tool"), "Runtime executable not found or not executable: " + at("b/tool")},
        {at("a/tool"), "Runtime executable not found or not executable: " + at("a/tool")},
        {at("nothing/here"), "Runtime executable not found or not executable: " + at("nothing/here")},
    };
    for (const auto& c : cases) {
        const auto resolved = resolve_runtime_executable(c.input);
        // Stops the test here if something was resolved, before the error is read from a result
        // that has none.
        ASSERT_FALSE(resolved) << c.input;
        EXPECT_EQ(resolved.error(), c.message) << c.input;
    }
}

TEST_F(ResolveExecutable, WithoutHomeATildeStaysLiteral) {
    ::unsetenv("HOME");
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    // A directory really named "~": without HOME the text is an ordinary relative path.
    make_executable(dir_.path() / "~/tool");
    EXPECT_EQ(resolve_runtime_executable("~/tool"), at("~/tool"));
}

TEST(IsExecutableFile, NeedsARegularFileWithAnExecuteBit) {
    TempDir dir;
    // The owner has no execute bit here, yet the file counts: any of the execute bits is enough,
    // whether or not the current user could run it.
    make_executable(dir.path() / "group-only", fs::perms::owner_read | fs::perms::group_exec);
    make_executable(dir.path() / "none", fs::perms::owner_read);
    // Links are followed, so the target decides, and a link whose target is gone is refused.
    fs::create_symlink(dir.path() / "group-only", dir.path() / "link");
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
    EXPECT_TRUE(is_executable_file((dir.path() / "group-only").string()));
    EXPECT_TRUE(is_executable_file((dir.path() / "link").string()));
    EXPECT_FALSE(is_executable_file((dir.path() / "none").string()));
    EXPECT_FALSE(is_executable_file((dir.path() / "dangling").string()));
    // A directory usually has execute bits too, so the mode alone would not rule it out.
    EXPECT_FALSE(is_executable_file(dir.path().string()));
}

}  // namespace
}  // namespace veltrane::discovery
