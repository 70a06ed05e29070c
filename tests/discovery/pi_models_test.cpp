// How the Pi listing is run, from what the stand-in Pi records, and when it
// is not run at all. What its output gives is covered by the fixture homes.
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/pi_models.hpp"
#include "discovery/fake_tool_record.hpp"
#include "discovery/search_path.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path kFakePi = fs::path(VELTRANE_TEST_DIR) / "discovery" / "fixtures" / "listing" / "bin" / "pi";

// Sets up an agent directory, a temporary directory and the variables that point to them. setenv
// changes the whole test process, so the destructor must unset both or later tests would inherit
// paths to a removed directory. root is ready before the constructor body runs and outlives the
// destructor body.
struct PiListingHome {
    PiListingHome() {
        fs::create_directories(agent_dir());
        fs::create_directories(temp_dir());
        testing::write_file(agent_dir() / "listing.txt", "provider model context max-out thinking images\np m 1K 1K no no\n");
        ::setenv("TMPDIR", temp_dir().c_str(), 1);
        ::setenv("VELTRANE_FAKE_RECORD", record().c_str(), 1);
    }
    ~PiListingHome() {
        ::unsetenv("TMPDIR");
        ::unsetenv("VELTRANE_FAKE_RECORD");
    }
    // The blank in the name shows that the path reaches the tool in one piece.
    fs::path agent_dir() const { return root.path() / "agent dir"; }
    fs::path temp_dir() const { return root.path() / "tmp"; }
    fs::path record() const { return root.path() / "record.txt"; }

    TempDir root;
};

TEST(PiModelListing, RunsOfflineWithoutExtensionsInTheTemporaryDirectoryWithItsEnvironment) {
    PiListingHome home;
    DiscoveredRuntime runtime;
    // A probe that allows the query: found, with a path and without an error.
    runtime.probe = {true, kFakePi.string(), "pi 0.0.1", std::nullopt};
    query_pi_models(home.agent_dir().string(), runtime);
    ASSERT_EQ(runtime.models.size(), 1u);
    EXPECT_EQ(runtime.models[0].model_id, "p/m");

    const FakeToolRecord record = read_fake_tool_record(home.record());
    EXPECT_EQ(record.args, (std::vector<std::string>{"--offline", "--no-extensions", "--list-models"}));
    // The temporary directory may be reached through a symbolic link, so the resolved path is
    // compared.
    EXPECT_EQ(record.cwd, fs::canonical(home.temp_dir()).string());
    // Just these variables are checked; others in the tool's environment are ignored. A missing
    // one makes at() throw.
    const std::map<std::string, std::string> set = {
        {"PI_CODING_AGENT_DIR", home.agent_dir().string()},
        {"PI_OFFLINE", "1"},
        {"NO_COLOR", "1"},
        {"PATH", extended_search_path()},
        {"VELTRANE_FAKE_RECORD", home.record().string()},  // the application's own
    };
    for (const auto& [name, value] : set) EXPECT_EQ(record.env.at(name), value) << name;
}

TEST(PiModelListing, IsNotAskedUnlessTheProbeFoundItWithoutError) {
    PiListingHome home;
    // Each probe fails one condition: the first has a path but an error, the second found nothing,
    // the third has no path. The note is given all the same.
    const ProbeResult probes[] = {
        {true, kFakePi.string(), "", std::string("Version probe timed out after 5 seconds")},
        {false, "", "", std::string("Runtime executable not found: pi")},
        {true, "", "pi 0.0.1", std::nullopt},
    };
    for (const ProbeResult& probe : probes) {
        DiscoveredRuntime runtime;
        runtime.probe = probe;
        query_pi_models(home.agent_dir().string(), runtime);
        EXPECT_TRUE(runtime.models.empty());
        EXPECT_TRUE(runtime.config_sources.empty());
        EXPECT_EQ(runtime.warnings, std::vector<std::string>{"pi_model_note"});
    }
    EXPECT_FALSE(fs::exists(home.record()));
}

}  // namespace
}  // namespace veltrane::discovery
