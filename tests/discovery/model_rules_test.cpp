// Tool rules that need more than a fixture home shows: many generated
// profiles, and an environment variable set to the empty string.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/claude_models.hpp"
#include "discovery/codex_models.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

using testing::TempDir;

TEST(CodexModels, ExaminesTheFirst128ProfilesInByteOrder) {
    TempDir home;
    std::string config;
    // Written in reverse, so file order and byte order differ.
    for (int i = 129; i >= 0; --i) {
        const std::string n = std::to_string(1000 + i);
        config += "[profiles.p" + n + "]\nmodel = \"m" + n + "\"\n";
    }
    testing::write_file(home.path() / "config.toml", config);
    DiscoveredRuntime runtime;
    discover_codex_models(runtime, home.path().string());
    ASSERT_EQ(runtime.models.size(), 128u);
    EXPECT_EQ(runtime.models.front().model_id, "m1000");
    EXPECT_EQ(runtime.models.back().model_id, "m1127");
    EXPECT_EQ(runtime.warnings, (std::vector<std::string>{"too_many_profiles", "codex_user_config_only"}));
}

TEST(CodexModels, ReadsAtMost257EntriesOfACatalogAndKeeps256Models) {
    std::string entries;
    for (int i = 0; i < 300; ++i) entries += (i ? "," : "") + std::string(R"({"slug":"m)") + std::to_string(i) + "\"}";
    struct Case {
        std::string first_entries;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        // The 257th entry is the 257th distinct model: dropped, with one warning.
        {"", {"too_many_models", "codex_user_config_only"}},
        // A hidden entry counts toward the 257 read, so the 257th distinct model is never met.
        {R"({"slug":"m0","visibility":"hide"},)", {"codex_user_config_only"}},
    };
    for (const Case& c : cases) {
        TempDir home;
        testing::write_file(home.path() / "models_cache.json", R"({"models":[)" + c.first_entries + entries + "]}");
        DiscoveredRuntime runtime;
        discover_codex_models(runtime, home.path().string());
        ASSERT_EQ(runtime.models.size(), 256u);
        EXPECT_EQ(runtime.models.back().model_id, "m255");
        EXPECT_EQ(runtime.warnings, c.warnings);
    }
}

TEST(ClaudeModels, AnEmptyEnvironmentModelIsCurrentAndSelectsNothing) {
    TempDir dir;
    testing::write_file(dir.path() / "settings.json", R"({"model":"sonnet"})");
    DiscoveredRuntime runtime;
    discover_claude_models(runtime, dir.path().string(), {{"ANTHROPIC_MODEL", ""}});
    ASSERT_EQ(runtime.models.size(), 1u);
    EXPECT_EQ(runtime.models[0].model_id, "sonnet");
    EXPECT_EQ(runtime.models[0].source, "settings.json / model");
    EXPECT_FALSE(runtime.models[0].selected);
    EXPECT_EQ(runtime.warnings, std::vector<std::string>{"claude_user_config_only"});
}

}  // namespace
}  // namespace veltrane::discovery
