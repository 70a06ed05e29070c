/*
 * Runs the version probe against small shell scripts in a temporary directory and checks the path,
 * version and error it returns. `tool` writes a script and hands back its path, which then goes to
 * `probe_runtime_version`; line cleaning and the JSON form are checked on plain values, with no
 * process started. Several tests end by asking waitpid for any child at all, so they rely on the
 * test process having no children of its own.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "discovery/probe.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// The name may hold a subdirectory, as in "bin/path-tool", which the caller creates first. The
// permissions replace those the file was written with, so the owner can execute it.
std::string tool(const TempDir& dir, const std::string& name, const std::string& body) {
    const fs::path path = dir.path() / name;
    testing::write_file(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

TEST(CleanVersionLine, TakesTheFirstNonBlankLineCleanedAndCut) {
    // Two bytes in UTF-8, so 200 of them take 400 bytes. A cut at 160 characters leaves 320 bytes;
    // one at 160 bytes would leave only 80 accents.
    const std::string e_acute = "\xC3\xA9";
    std::string two_hundred_accents, hundred_sixty_accents;
    for (int i = 0; i < 200; ++i) two_hundred_accents += e_acute;
    for (int i = 0; i < 160; ++i) hundred_sixty_accents += e_acute;
    struct Case {
        std::string text;
        std::string expected;
    };
    // Cleaning has to come before the cut: in the row with 80 x, three control characters and 80
    // y, cutting at 160 first would leave only 77 y. The last two bytes of that row are U+0085, a
    // control character outside ASCII, which goes as well.
    const std::vector<Case> cases = {
        {"tool 1.2.3\nmore", "tool 1.2.3"},
        {"\n \n   v1.2 \r\nnext line", "v1.2"},
        {"\x1b[32mv1.0\x1b[0m", "[32mv1.0[0m"},  // only the escape character goes
        {std::string(300, 'x'), std::string(160, 'x')},
        {std::string(80, 'x') + "\x01\x02\x7f" + std::string(80, 'y') + "\xC2\x85", std::string(80, 'x') + std::string(80, 'y')},
        {two_hundred_accents, hundred_sixty_accents},  // characters, not bytes
        {"a\tb", "ab"},
        {"", ""},
        {" \n\t\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_version_line(c.text), c.expected) << c.text;
}

TEST(ProbeResultJson, KeepsItsKeyOrderAndWritesNull) {
    // Only the error can be null; a path or version that is not known is written as an empty
    // string.
    EXPECT_EQ(write_probe_result_json({true, "/bin/tool", "tool 1.0", std::nullopt}),
              R"({"found":true,"path":"/bin/tool","version":"tool 1.0","error":null})");
    EXPECT_EQ(write_probe_result_json({false, "", "", "Runtime executable not found: x"}),
              R"({"found":false,"path":"","version":"","error":"Runtime executable not found: x"})");
}

TEST(ProbeRuntimeVersion, GivesEachOutcomeItsResult) {
    TempDir dir;
    const std::string five_thousand(5000, 'v');
    struct Case {
        std::string name;
        std::string body;
        std::string version;
        std::optional<std::string> error;
    };
    // Standard error counts only when standard output is blank, and a tool that fails or is killed
    // loses its version even though it printed one. In "verbose", exec puts head in the shell's
    // place, so head's own exit status is judged: a probe that closed the pipe early would see it
    // die of a signal, and one that stopped reading would leave it blocked until the time-out.
    const std::vector<Case> cases = {
        {"stdout", "echo 'tool 1.0'", "tool 1.0", std::nullopt},
        {"stderr-only", "echo 'tool 2.0' >&2", "tool 2.0", std::nullopt},
        {"blank-stdout", "echo '   '; echo 'tool 3.0' >&2", "tool 3.0", std::nullopt},
        {"stdout-wins", "echo 'out 1'; echo 'err 1' >&2", "out 1", std::nullopt},
        {"silent", "exit 0", "", std::nullopt},
        {"fails", "echo 'tool 4.0'; exit 2", "", "Version probe exited with exit status: 2"},
        {"killed", "echo 'tool 5.0'; kill -9 $$", "", "Version probe exited with signal: 9 (SIGKILL)"},
        {"long-output", "printf '" + five_thousand + "\\n'", std::string(160, 'v'), std::nullopt},
        // 200 KB after the version: the tool itself writes all of it.
        {"verbose", "echo 'tool 6.0'; exec head -c 204800 /dev/zero", "tool 6.0", std::nullopt},
        {"asks-for-version", "[ \"$1\" = --version ] && echo yes", "yes", std::nullopt},
        {"gets-no-input", "read line || echo 'stdin closed'", "stdin closed", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string path = tool(dir, c.name, c.body);
        const ProbeResult result = probe_runtime_version(path);
        // Also true for the tools that fail: `found` tells that the file was located, not that it
        // ran well.
        EXPECT_TRUE(result.found) << c.name;
        EXPECT_EQ(result.path, path) << c.name;
        EXPECT_EQ(result.version, c.version) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }
}

TEST(ProbeRuntimeVersion, RunsWithTheExtendedSearchPath) {
    TempDir dir;
    ::setenv("PATH", (dir.path() / "bin").c_str(), 1);
    ::setenv("HOME", dir.path().c_str(), 1);
    fs::create_directories(dir.path() / "bin");
    // The script prints the PATH it was given, so the version field carries the child's search
    // path. It is cut at 160 characters like any version, which is why only its beginning is
    // compared.
    const std::string path = tool(dir, "bin/path-tool", "echo \"$PATH\"");
    const ProbeResult result = probe_runtime_version("path-tool");
    EXPECT_EQ(result.path, path);
    EXPECT_TRUE(result.version.starts_with((dir.path() / "bin").string() + ":" + dir.path().string() + "/.local/bin:"))
        << result.version;
}

TEST(ProbeRuntimeVersion, ReportsWhatCannotBeFoundOrStarted) {
    TempDir dir;
    // Executable by its mode but neither a binary nor a script, so the lookup succeeds and only
    // the start fails, with ENOEXEC.
    const std::string garbage = (dir.path() / "garbage").string();
    testing::write_file(garbage, "\x7f\x01 not a program");
    fs::permissions(garbage, fs::perms::owner_all);

    const ProbeResult empty = probe_runtime_version("   ");
    EXPECT_FALSE(empty.found);
    EXPECT_EQ(empty.error, "Runtime executable is empty or invalid");

    const std::string missing = (dir.path() / "missing").string();
    const ProbeResult not_found = probe_runtime_version(missing);
    EXPECT_FALSE(not_found.found);
    EXPECT_EQ(not_found.path, "");
    EXPECT_EQ(not_found.error, "Runtime executable not found or not executable: " + missing);

    const ProbeResult not_a_program = probe_runtime_version(garbage);
    EXPECT_TRUE(not_a_program.found);
    EXPECT_EQ(not_a_program.path, garbage);
    EXPECT_EQ(not_a_program.version, "");
    EXPECT_EQ(not_a_program.error, core::os_error_text(ENOEXEC));
}

TEST(ProbeRuntimeVersion, TimesOutAndKillsTheToolsGroup) {
    TempDir dir;
    const std::string pid_file = (dir.path() / "helper.pid").string();
    // The background sleep stays in the script's process group, because a non-interactive shell
    // has no job control, and must die with it. "tool 9" is printed in time but must not be
    // reported, since the script itself outlasts the limit.
    const std::string path = tool(dir, "hangs", "sleep 30 & echo $! > '" + pid_file + "'; echo 'tool 9'; sleep 10");
    const auto started = std::chrono::steady_clock::now();
    const ProbeResult result = probe_runtime_version(path);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.version, "");
    EXPECT_EQ(result.error, "Version probe timed out after 5 seconds");
    // Two attempts of 5 seconds each. The second one overwrites the pid file, so the helper
    // checked below is the one it started.
    EXPECT_GE(took, 10s);  // a time-out is tried once more
    EXPECT_LT(took, 14s);  // generous: "does not hang"
    EXPECT_TRUE(testing::process_has_ended(std::atoi(testing::read_file(pid_file).c_str())));
    // With WNOHANG, 0 would mean a child still running and a pid one just reaped; -1 with ECHILD
    // means there is no child of either kind.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // nothing left to reap
    EXPECT_EQ(errno, ECHILD);
}

// A cold first start on a loaded machine outlasts the limit; the second,
// warm one answers in time.
TEST(ProbeRuntimeVersion, ASlowFirstStartIsTriedOnceMore) {
    TempDir dir;
    // Carries state from one attempt to the next: the first run creates it and sleeps past the
    // limit, the second finds it and answers.
    const std::string warm = (dir.path() / "warm").string();
    const std::string path =
        tool(dir, "cold-start", "if [ -e '" + warm + "' ]; then echo 'tool 0.73.1'; else touch '" + warm + "'; sleep 30; fi");
    const ProbeResult result = probe_runtime_version(path);
    EXPECT_EQ(result.version, "tool 0.73.1");
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ProbeRuntimeVersion, StopsReadingWhenADetachedProcessHoldsTheOutput) {
    TempDir dir;
    const std::string pid_file = (dir.path() / "detached.pid").string();
    // setsid moves the sleep to a session and group of its own, out of reach of a kill sent to the
    // tool's group. It still holds the output open, so end of file would not come for 30 seconds.
    const std::string path =
        tool(dir, "detaches", "echo 'tool 7'; setsid sleep 30 & echo $! > '" + pid_file + "'; exit 0");
    const auto started = std::chrono::steady_clock::now();
    const ProbeResult result = probe_runtime_version(path);
    const auto took = std::chrono::steady_clock::now() - started;
    ::kill(std::atoi(testing::read_file(pid_file).c_str()), SIGKILL);  // out of our reach otherwise
    EXPECT_EQ(result.version, "tool 7");
    EXPECT_EQ(result.error, std::nullopt);
    // Below the 5 second limit, so waiting for end of file up to the deadline would fail here.
    EXPECT_LT(took, 4s) << "once the tool has ended, no wait lasts until the probe's deadline";
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace veltrane::discovery
