#include <dirent.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "discovery/scan.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// A home and a PATH in which each of the six known tools is a small script
// that runs `body_before_version` and then prints its version, whatever it is
// asked (the Pi and TraeX model listings included).
void install_fake_tools(const TempDir& dir, const std::string& body_before_version) {
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    for (const auto& row : kKnownRuntimes) {
        const fs::path path = bin / std::string(row.executable);
        testing::write_file(path, "#!/bin/sh\n" + body_before_version + "\necho '" + std::string(row.executable) +
                                      " 1.0.0'\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("HOME", dir.path().c_str(), 1);
}

TEST(ScanLocalEnvironment, ProbesTheSixToolsInParallelAndReportsThemInTableOrder) {
    TempDir dir;
    install_fake_tools(dir, "if [ \"$1\" = --version ]; then sleep 2; fi");
    const auto started = std::chrono::steady_clock::now();
    const DiscoveryReport report = scan_local_environment();
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_EQ(report.runtimes.size(), 6u);
    for (std::size_t i = 0; i < kKnownRuntimes.size(); ++i) {
        const auto& runtime = report.runtimes[i];
        EXPECT_EQ(runtime.id, kKnownRuntimes[i].id);
        EXPECT_TRUE(runtime.probe.found) << runtime.id;
        EXPECT_EQ(runtime.probe.path, (dir.path() / "bin" / std::string(kKnownRuntimes[i].executable)).string());
        EXPECT_EQ(runtime.probe.version, std::string(kKnownRuntimes[i].executable) + " 1.0.0");
        EXPECT_EQ(runtime.probe.error, std::nullopt);
    }
    EXPECT_LT(took, 6s);  // one probe after the other would take 12 s
    EXPECT_TRUE(report.scanned_at.ends_with("+00:00"));
}

TEST(ScanLocalEnvironment, WithNoToolInstalledStillListsSixRows) {
    TempDir dir;
    ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
    ::setenv("HOME", dir.path().c_str(), 1);
    const DiscoveryReport report = scan_local_environment();
    ASSERT_EQ(report.runtimes.size(), 6u);
    for (const auto& runtime : report.runtimes) {
        // The system directories stay searched, so a tool installed there may be found.
        if (!runtime.probe.found) {
            EXPECT_EQ(runtime.probe.error, "Runtime executable not found: " + runtime.executable);
        }
        EXPECT_TRUE(runtime.models.empty());
        EXPECT_TRUE(runtime.config_sources.empty());
        // Only the notes that a tool's rules always add.
        const std::vector<std::string> notes = runtime.id == "codex"    ? std::vector<std::string>{"codex_user_config_only"}
                                               : runtime.id == "claude" ? std::vector<std::string>{"claude_user_config_only"}
                                               : runtime.id == "kimi"   ? std::vector<std::string>{"kimi_acp_note"}
                                               : runtime.id == "pi"     ? std::vector<std::string>{"pi_model_note"}
                                                                        : std::vector<std::string>{};
        EXPECT_EQ(runtime.warnings, notes);
    }
}

TEST(ScanLocalEnvironment, ManyScansLeaveNoDescriptorAndNoChildBehind) {
    TempDir dir;
    // Asked for their models, the tools leave a process behind that never
    // ends and holds their output open; the TraeX home exists, so its listing starts.
    install_fake_tools(dir, "if [ \"$1\" != --version ]; then sleep 60 & fi");
    fs::create_directories(dir.path() / ".trae");
    const std::size_t descriptors_before = testing::open_descriptor_count();
    for (int scan = 0; scan < 200; ++scan) {
        const DiscoveryReport report = scan_local_environment();
        ASSERT_EQ(report.runtimes[0].probe.version, "codex 1.0.0") << "scan " << scan;
        // Both listings ran to the end: their output was read and judged.
        ASSERT_EQ(report.runtimes[2].warnings.front(), "traex_model_list_invalid") << "scan " << scan;
        ASSERT_EQ(report.runtimes[5].warnings.front(), "pi_model_list_unrecognized") << "scan " << scan;
    }
    EXPECT_EQ(testing::open_descriptor_count(), descriptors_before);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace veltrane::discovery
