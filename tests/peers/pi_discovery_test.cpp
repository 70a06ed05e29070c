// Discovery against the real Pi tool (the pinned npm package of
// tests/peers/pi): the scan finds it through PATH and asks it for its models
// offline. A models.json naming a custom provider gives its rows; without
// one Pi prints no table at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.hpp"

namespace veltrane::testing {
namespace {

namespace fs = std::filesystem;
using core::Json;

const fs::path kPiBin = fs::path(VELTRANE_TEST_DIR) / "peers" / "pi" / "node_modules" / ".bin";

Json scan_pi(const TempDir& home) {
    const auto result = run_cmd({R"({"id":1,"cmd":"discover_local_environment"})"},
                                {{"XDG_DATA_HOME", (home.path() / "data").string()},
                                 {"HOME", home.path().string()},
                                 {"PI_CODING_AGENT_DIR", (home.path() / "agent").string()},
                                 {"PATH", kPiBin.string() + ":/usr/bin:/bin"}});
    const Json report = result.answer(1).value("ok", Json());
    if (!report.contains("runtimes")) return Json();
    return report["runtimes"][5];
}

// Pi starts a Node program: on a machine busy enough that it cannot answer
// its version probe or its listing within their 5 seconds there is nothing
// to compare.
bool timed_out(const Json& pi) {
    const Json& warnings = pi["warnings"];
    return pi["probe"]["error"] == "Version probe timed out after 5 seconds" ||
           std::find(warnings.begin(), warnings.end(), Json("pi_query_timeout")) != warnings.end();
}

class PiDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kPiBin / "pi")) {
            GTEST_SKIP() << "The Pi tool is not installed (scripts/setup all installs it under tests/peers/pi).";
        }
        fs::create_directories(home_.path() / "agent");
    }
    TempDir home_;
};

TEST_F(PiDiscovery, ListsTheModelsOfACustomProviderWithTheirSources) {
    write_file(home_.path() / "agent" / "models.json",
               R"({"providers":{"standin":{"baseUrl":"http://127.0.0.1:9/v1","api":"openai-completions",)"
               R"("apiKey":"stand-in-key","models":[{"id":"echo-1","name":"Echo One"},{"id":"echo-2"}]}}})");
    write_file(home_.path() / "agent" / "settings.json", R"({"defaultProvider":"standin","defaultModel":"echo-2"})");
    const Json pi = scan_pi(home_);
    ASSERT_EQ(pi["id"], "pi") << pi;
    ASSERT_EQ(pi["probe"]["found"], true) << pi["probe"];
    if (timed_out(pi)) GTEST_SKIP() << "Pi did not answer within 5 seconds on this machine: " << pi;
    EXPECT_EQ(pi["models"], Json::parse(R"([
        {"modelId":"standin/echo-2","name":"standin/echo-2","source":"settings.json \u00b7 models.json \u00b7 pi --list-models","selected":true},
        {"modelId":"standin/echo-1","name":"Echo One","source":"models.json \u00b7 pi --list-models","selected":false}])"));
    EXPECT_EQ(pi["configSources"], Json::array({(home_.path() / "agent" / "settings.json").string(),
                                                (home_.path() / "agent" / "models.json").string(),
                                                "pi --offline --no-extensions --list-models"}));
    EXPECT_EQ(pi["warnings"], Json::array({"pi_model_note", "models_unverified"}));
}

TEST_F(PiDiscovery, WithoutModelsPrintsNoTable) {
    const Json pi = scan_pi(home_);
    ASSERT_EQ(pi["id"], "pi") << pi;
    ASSERT_EQ(pi["probe"]["found"], true) << pi["probe"];
    if (timed_out(pi)) GTEST_SKIP() << "Pi did not answer within 5 seconds on this machine: " << pi;
    EXPECT_EQ(pi["models"], Json::array());
    EXPECT_EQ(pi["configSources"], Json::array());
    EXPECT_EQ(pi["warnings"], Json::array({"pi_model_list_unrecognized", "pi_model_note"}));
}

}  // namespace
}  // namespace veltrane::testing
