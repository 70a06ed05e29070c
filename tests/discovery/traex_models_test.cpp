// How the TraeX listing is run, from what the stand-in TraeX records; the
// provider names it accepts; and a home with more profile files than are
// read. What each stage gives is covered by the fixture homes.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/fake_tool_record.hpp"
#include "discovery/search_path.hpp"
#include "discovery/traex_models.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path kFakeTraex = fs::path(VELTRANE_TEST_DIR) / "discovery" / "fixtures" / "listing" / "bin" / "traex";

TEST(TraexModelListing, RunsInTheHomeWithTheProviderAndTraeHome) {
    TempDir root;
    const fs::path home = root.path() / "trae home";
    const fs::path record_file = root.path() / "record.txt";
    fs::create_directories(home);
    testing::write_file(home / "traecli.toml", "model_provider = \"acme\"\n");
    testing::write_file(home / "listing.json", R"([{"name":"listed","provider":"acme"}])");
    ::setenv("VELTRANE_FAKE_RECORD", record_file.c_str(), 1);
    DiscoveredRuntime runtime;
    runtime.probe = {true, kFakeTraex.string(), "", std::string("Version probe timed out after 5 seconds")};
    discover_traex_models(runtime, home.string());
    ::unsetenv("VELTRANE_FAKE_RECORD");

    ASSERT_EQ(runtime.models.size(), 1u);  // a probe error does not keep the listing from running
    EXPECT_EQ(runtime.models[0].source, "traex models --json / acme");
    const FakeToolRecord record = read_fake_tool_record(record_file);
    EXPECT_EQ(record.args, (std::vector<std::string>{"models", "--json", "-c", "model_provider=\"acme\""}));
    EXPECT_EQ(record.cwd, fs::canonical(home).string());
    EXPECT_EQ(record.env.at("TRAE_HOME"), home.string());
    EXPECT_EQ(record.env.at("PATH"), extended_search_path());
    EXPECT_EQ(record.env.at("VELTRANE_FAKE_RECORD"), record_file.string());  // the application's own environment
    EXPECT_FALSE(record.env.contains("NO_COLOR")) << "nothing else is added";
}

TEST(TraexProviderNames, AreIdentifiersThatCanNameADirectory) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"trae", "trae"},
        {" acme.v2_x-1 ", "acme.v2_x-1"},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"../acme", std::nullopt},
        {"a/b", std::nullopt},
        {"has space", std::nullopt},
        {"a:b", std::nullopt},
        {"", std::nullopt},
        {"sk-provider", std::nullopt},
        {std::string(201, 'p'), std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(validate_provider_name(text), expected) << text;
}

TEST(TraexProfiles, OnlyTheFirst128OfThoseCollectedAreRead) {
    TempDir home;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "profile-" + std::to_string(i);
        testing::write_file(home.path() / (name + ".traecli.toml"), "model = \"model-" + std::to_string(i) + "\"\n");
    }
    DiscoveredRuntime runtime;
    discover_traex_models(runtime, home.path().string());
    // Which 129 are collected depends on the directory's order.
    EXPECT_EQ(runtime.models.size(), 128u);
    EXPECT_EQ(runtime.config_sources.size(), 128u);
    EXPECT_EQ(std::count(runtime.warnings.begin(), runtime.warnings.end(), "traex_too_many_profiles"), 1);
}

}  // namespace
}  // namespace veltrane::discovery
