// Discovery against the real Codex tool (the pinned npm package of
// tests/peers/codex): the scan finds and probes it through PATH and lists the
// models of a fixture CODEX_HOME.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.hpp"

namespace veltrane::testing {
namespace {

namespace fs = std::filesystem;
using core::Json;

const fs::path kCodexBin = fs::path(VELTRANE_TEST_DIR) / "peers" / "codex" / "node_modules" / ".bin";

TEST(CodexDiscovery, TheRealToolIsFoundAndItsFixtureModelsListed) {
    if (!fs::exists(kCodexBin / "codex")) {
        GTEST_SKIP() << "The Codex tool is not installed (scripts/setup all installs it under tests/peers/codex).";
    }
    // The temporary directory serves as both HOME and the parent of CODEX_HOME, so a developer's
    // own Codex configuration cannot change the expected rows.
    TempDir home;
    fs::create_directories(home.path() / "codex");
    write_file(home.path() / "codex" / "config.toml",
               "model = \"peer-model\"\nmodel_catalog_json = \"catalog.json\"\n");
    write_file(home.path() / "codex" / "catalog.json",
               R"({"models":[{"slug":"peer-model","display_name":"Peer Model",)"
               R"("supported_reasoning_levels":[{"effort":"low"},{"effort":"high"}]},{"slug":"second-model"}]})");
    // The pinned tool's folder comes first in PATH, so it wins over a Codex installed in the
    // system directories behind it.
    const auto result = run_cmd({R"({"id":1,"cmd":"discover_local_environment"})"},
                                {{"XDG_DATA_HOME", (home.path() / "data").string()},
                                 {"HOME", home.path().string()},
                                 {"CODEX_HOME", (home.path() / "codex").string()},
                                 {"PATH", kCodexBin.string() + ":/usr/bin:/bin"}});
    // Without an "ok" member this is null, and contains() on null is false, so the assertion below
    // prints the output instead of throwing.
    const Json report = result.answer(1).value("ok", Json());
    ASSERT_TRUE(report.contains("runtimes")) << result.stdout_text;
    const Json& codex = report["runtimes"][0];
    ASSERT_EQ(codex["id"], "codex");
    EXPECT_EQ(codex["probe"]["found"], true) << codex["probe"];
    // Only a non-empty version is required, so moving the npm pin needs no edit here.
    EXPECT_NE(codex["probe"]["version"], "") << codex["probe"];
    // peer-model is selected because config.toml names it, which also puts both origins in its
    // source. second-model has neither display_name nor reasoning levels, so its slug becomes the
    // name and supportedReasoningEfforts is absent. Array order counts in this comparison.
    EXPECT_EQ(codex["models"],
              Json::parse(R"([{"modelId":"peer-model","name":"Peer Model","source":"config.toml / model \u00b7 )"
                          R"(local_model_catalog","selected":true,"supportedReasoningEfforts":["low","high"]},)"
                          R"({"modelId":"second-model","name":"second-model","source":"local_model_catalog",)"
                          R"("selected":false}])"));
    EXPECT_EQ(codex["warnings"], Json::array({"codex_user_config_only", "models_unverified"}));
}

}  // namespace
}  // namespace veltrane::testing
