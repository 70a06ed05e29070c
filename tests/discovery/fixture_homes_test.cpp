// Each directory under fixtures/homes is a home with agent tools' files and a
// case.json: the environment to add and, per runtime id, the report's
// `models`, `configSources` and `warnings` ("{home}" stands for the case's
// directory, "{tools}" for the directory of the stand-in agent tools whose
// listings print files of their homes). The whole scan runs through veltrane-cmd.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using core::Json;

const fs::path kHomes = fs::path(VELTRANE_TEST_DIR) / "discovery" / "fixtures" / "homes";
const fs::path kListingTools = fs::path(VELTRANE_TEST_DIR) / "discovery" / "fixtures" / "listing" / "bin";

// Rewrites the value in place, going down through arrays and objects to their strings. Numbers,
// booleans and null stay as they are, and so do object keys, because the loop over an object
// visits its values.
void replace_placeholders(Json& value, const std::string& home) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        // The first pair spells out its type, and the second, a bare brace list, takes its type
        // from that.
        for (const auto& [placeholder, replacement] : {std::pair<std::string_view, std::string>{"{home}", home},
                                                       {"{tools}", kListingTools.string()}}) {
            // Each search starts again at the beginning of the text, so the loop ends on the
            // condition that a replacement does not contain its own placeholder.
            for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
                text.replace(at, placeholder.size(), replacement);
            }
        }
        value = text;
    } else if (value.is_structured()) {
        for (auto& child : value) replace_placeholders(child, home);
    }
}

TEST(FixtureHomes, ReportTheirModelsSourcesAndWarnings) {
    std::vector<fs::path> cases;
    for (const auto& entry : fs::directory_iterator(kHomes)) cases.push_back(entry.path());
    // directory_iterator gives no fixed order; sorting makes the cases run in the same order on
    // each machine.
    std::sort(cases.begin(), cases.end());
    // Without this, an empty fixtures directory would pass with nothing compared.
    ASSERT_FALSE(cases.empty());

    for (const fs::path& dir : cases) {
        SCOPED_TRACE(dir.filename().string());
        auto spec = core::parse_json(testing::read_file(dir / "case.json"));
        ASSERT_TRUE(spec) << spec.error();
        // Done before env and expect are read, so both parts of a case may use the placeholders.
        replace_placeholders(*spec, dir.string());

        testing::TempDir data;
        // The tools' homes point into the case's directory, which keeps the files of the machine
        // running the test out of the report. XDG_DATA_HOME is a temporary directory, so what is
        // written there does not land among the fixtures.
        std::map<std::string, std::string> env = {
            {"XDG_DATA_HOME", data.path().string()},
            {"HOME", dir.string()},
            {"CODEX_HOME", (dir / "codex").string()},
            {"CLAUDE_CONFIG_DIR", (dir / "claude").string()},
            {"KIMI_CODE_HOME", (dir / "kimi").string()},
            {"DSH_HOME", (dir / "dsh").string()},
            {"TRAE_HOME", (dir / "traex").string()},
            {"PI_CODING_AGENT_DIR", (dir / "pi").string()},
            {"ANTHROPIC_MODEL", ""},  // empty removes: only what the case sets counts
            {"ANTHROPIC_DEFAULT_OPUS_MODEL", ""},
            {"ANTHROPIC_DEFAULT_SONNET_MODEL", ""},
            {"ANTHROPIC_DEFAULT_HAIKU_MODEL", ""},
            {"CLAUDE_CODE_SUBAGENT_MODEL", ""},
        };
        const Json added = spec->value("env", Json::object());
        // Applied after the defaults, so a case can replace any of them, such as the cleared
        // ANTHROPIC_MODEL.
        for (const auto& [name, value] : added.items()) env[name] = value.get<std::string>();
        const auto result = testing::run_cmd({R"({"id":1,"cmd":"discover_local_environment"})"}, env);
        // A missing "ok" becomes null, which contains no "runtimes", so a failed command ends in
        // the assertion below with its output printed.
        const Json report = result.answer(1).value("ok", Json());
        ASSERT_TRUE(report.contains("runtimes")) << result.stdout_text << result.stderr_text;

        // Runtimes that the case does not name are not compared.
        for (const auto& [id, expected] : (*spec)["expect"].items()) {
            const auto row = std::find_if(report["runtimes"].begin(), report["runtimes"].end(),
                                          [&](const Json& runtime) { return runtime["id"] == id; });
            ASSERT_NE(row, report["runtimes"].end()) << id;
            // Copying three keys lets the row's other fields change without touching the fixtures.
            // Array order counts in the comparison.
            const Json actual = {{"models", (*row)["models"]},
                                 {"configSources", (*row)["configSources"]},
                                 {"warnings", (*row)["warnings"]}};
            EXPECT_EQ(actual, expected) << id << "\n  actual:   " << core::write_json_compact(actual)
                                        << "\n  expected: " << core::write_json_compact(expected);
        }
    }
}

}  // namespace
}  // namespace veltrane::discovery
