/*
 * Puts files, links, a pipe and a directory in a temporary directory and checks what
 * read_config_file makes of each. A call has three results that are checked together: the text it
 * returns, the path it adds to the runtime's config_sources, and the warning it adds to the
 * runtime's warnings. A warning is a code, the byte 0x1F and the path. The first test goes through
 * the kinds of file, and the second through a path that is itself hard to write as text.
 */
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/config_file.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// A path with nothing behind it, including a dangling link, is passed over silently. Something
// that exists but cannot be used is listed as a source and warned about. A path that cannot be
// resolved, such as a link to itself or one leading through a plain file, gives a warning without
// being listed.
TEST(ReadConfigFile, ReadsBoundedRegularUtf8FilesAndWarnsAboutTheRest) {
    TempDir dir;
    const auto at = [&](const std::string& name) { return (dir.path() / name).string(); };
    struct Case {
        std::string name;
        // Receives the full path of the case but need not create it: the through-file case writes
        // a plain file where the path expects a directory.
        std::function<void(const std::string&)> make;
        bool gives_text;
        bool listed;
        std::string warning;  // code, empty for none
    };
    // The size limit is inclusive: kMaxConfigBytes bytes are read, and one more gives
    // config_skipped. An empty file still gives a text, which is not the same as no text.
    const std::vector<Case> cases = {
        {"missing.toml", [](const std::string&) {}, false, false, ""},
        {"dangling.toml", [](const std::string& p) { fs::create_symlink("nowhere", p); }, false, false, ""},
        {"plain.toml", [](const std::string& p) { testing::write_file(p, "model = \"m\"\n"); }, true, true, ""},
        {"empty.toml", [](const std::string& p) { testing::write_file(p, ""); }, true, true, ""},
        {"limit.toml", [](const std::string& p) { testing::write_file(p, std::string(kMaxConfigBytes, 'a')); },
         true, true, ""},
        {"over.toml", [](const std::string& p) { testing::write_file(p, std::string(kMaxConfigBytes + 1, 'a')); },
         false, true, "config_skipped"},
        {"fifo.toml", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false, true,
         "config_skipped"},
        {"directory.toml", [](const std::string& p) { fs::create_directory(p); }, false, true, "config_skipped"},
        {"loop.toml", [](const std::string& p) { fs::create_symlink(fs::path(p).filename(), p); }, false, false,
         "config_read_failed"},
        {"through-file.toml/config.toml",
         [&](const std::string&) { testing::write_file(at("through-file.toml"), "x"); }, false, false,
         "config_read_failed"},
        {"latin1.toml", [](const std::string& p) { testing::write_file(p, "name = \"caf\xE9\"\n"); }, false, true,
         "config_invalid_utf8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = at(c.name);
        c.make(path);
        // A new runtime for each case, because the reader adds to its lists and the checks compare
        // them whole.
        DiscoveredRuntime runtime;
        // Opening a pipe for reading normally blocks until a writer appears, and nothing here
        // writes to it.
        const auto started = std::chrono::steady_clock::now();
        const auto text = read_config_file(path, runtime);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);  // a pipe must never hang the scan
        EXPECT_EQ(text.has_value(), c.gives_text);
        EXPECT_EQ(runtime.config_sources, c.listed ? std::vector<std::string>{path} : std::vector<std::string>{});
        EXPECT_EQ(runtime.warnings,
                  c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning + "\x1f" + path});
    }
}

TEST(ReadConfigFile, WritesOddPathsAsTextWithTheSeparatorReplacedInWarnings) {
    TempDir dir;
    // The literal is split because "b" is a hex digit and would otherwise be taken into the \x1f
    // escape. 0xFF can stand in a Linux file name but not in UTF-8.
    const std::string odd = (dir.path() / "a\x1f" "b\xFF.json").string();
    // The byte 0xC0 never occurs in valid UTF-8, so the read is sure to give a warning that
    // carries the odd path.
    testing::write_file(odd, "\xC0");
    DiscoveredRuntime runtime;
    EXPECT_FALSE(read_config_file(odd, runtime));
    // The source list keeps the 0x1F and only replaces the stray byte with U+FFFD. The warning
    // below also turns the 0x1F into a space, so that splitting it at the separator gives just the
    // code and the path.
    const std::string shown = (dir.path() / "a\x1f" "b\xEF\xBF\xBD.json").string();
    EXPECT_EQ(runtime.config_sources, std::vector<std::string>{shown});
    EXPECT_EQ(runtime.warnings, std::vector<std::string>{"config_invalid_utf8\x1f" +
                                                         (dir.path() / "a b\xEF\xBF\xBD.json").string()});
}

}  // namespace
}  // namespace veltrane::discovery
