/*
 * Checks on fixed values how agent homes are derived from environment variables, how diagnostics,
 * times and the whole report are written as text, and what `discover_models` puts in a runtime's
 * entry. The homes never touch the real environment: `lookup_in` turns a map into the lookup
 * function that `agent_homes_from` asks.
 */
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "discovery/agent_homes.hpp"
#include "discovery/diagnostics.hpp"
#include "discovery/report.hpp"
#include "discovery/scan.hpp"

namespace veltrane::discovery {
namespace {

using namespace std::chrono;

// The map moves into the returned function, which therefore stays valid after this call. A missing
// name gives nullopt and an empty variable gives "", a difference the model variables depend on.
EnvironmentLookup lookup_in(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(AgentHomes, TakesAbsoluteVariablesAsTheyStandAndDefaultsUnderHome) {
    // A value is taken only if its first character is a slash; otherwise the default under HOME
    // applies. So " /pi" gives /home/u/.pi/agent, while "/d/./x/" keeps its dot and final slash.
    const AgentHomes homes = agent_homes_from(lookup_in({
        {"HOME", "/home/u"},
        {"CODEX_HOME", "/opt/codex-home"},
        {"CLAUDE_CONFIG_DIR", "claude-config"},  // relative: ignored
        {"TRAE_HOME", ""},                       // empty: ignored
        {"DSH_HOME", "/d/./x/"},                 // used unchanged
        {"PI_CODING_AGENT_DIR", " /pi"},         // not absolute: not trimmed either
    }));
    EXPECT_EQ(homes.of("codex"), "/opt/codex-home");
    EXPECT_EQ(homes.of("claude"), "/home/u/.claude");
    EXPECT_EQ(homes.of("traex"), "/home/u/.trae");
    EXPECT_EQ(homes.of("deepseek-harness"), "/d/./x/");
    EXPECT_EQ(homes.of("kimi"), "/home/u/.kimi-code");
    EXPECT_EQ(homes.of("pi"), "/home/u/.pi/agent");
}

TEST(AgentHomes, WithoutHomeTheDefaultsAreBareRelativeNames) {
    // With nothing to join them to, the defaults are left without a leading slash.
    const AgentHomes homes = agent_homes_from(lookup_in({}));
    EXPECT_EQ(homes.of("codex"), ".codex");
    EXPECT_EQ(homes.of("pi"), ".pi/agent");
    EXPECT_TRUE(homes.model_env.empty());
}

TEST(AgentHomes, KeepsTheClaudeModelVariablesThatAreSetAndText) {
    // Unlike a home, a model variable that is set but empty is kept. "bad\xFF" is dropped because
    // it is not valid UTF-8, and OTHER_MODEL because it is not one of the names looked for.
    const AgentHomes homes = agent_homes_from(lookup_in({
        {"ANTHROPIC_MODEL", ""},
        {"CLAUDE_CODE_SUBAGENT_MODEL", "sub"},
        {"ANTHROPIC_DEFAULT_OPUS_MODEL", "bad\xFF"},
        {"OTHER_MODEL", "x"},
    }));
    const std::map<std::string, std::string> expected = {{"ANTHROPIC_MODEL", ""}, {"CLAUDE_CODE_SUBAGENT_MODEL", "sub"}};
    EXPECT_EQ(homes.model_env, expected);
}

TEST(Diagnostics, JoinsCodeAndDetailWithTheSeparator) {
    EXPECT_EQ(diagnostic_with_detail("config_skipped", "/a/b"), "config_skipped\x1f/a/b");
    // A separator inside the detail becomes a space, so splitting at 0x1f still gives exactly two
    // parts. The literal is in two pieces because "\x1fb" would be read as one longer hex escape.
    EXPECT_EQ(diagnostic_with_detail("config_skipped", "/a\x1f" "b"), "config_skipped\x1f/a b");
    // The invalid byte is replaced by U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(diagnostic_with_path("config_read_failed", "/a\xFF"), "config_read_failed\x1f/a\xEF\xBF\xBD");
}

TEST(ScannedAt, UsesAnOffsetAndAsFewFractionDigitsAsNeeded) {
    // Fractions come in groups of three digits: none for a whole second, then 3, 6 or 9. So 250 ms
    // is written .250, not .25, and 1 ns needs all nine.
    const system_clock::time_point whole = sys_days{2025y / March / 1} + 8h + 15min + 30s;
    EXPECT_EQ(format_scanned_at(whole), "2025-03-01T08:15:30+00:00");
    EXPECT_EQ(format_scanned_at(whole + 250ms), "2025-03-01T08:15:30.250+00:00");
    EXPECT_EQ(format_scanned_at(whole + 123456us), "2025-03-01T08:15:30.123456+00:00");
    EXPECT_EQ(format_scanned_at(whole + 1ns), "2025-03-01T08:15:30.000000001+00:00");
}

TEST(ReportJson, WritesEveryKeyInItsOrder) {
    // The three models cover the optional keys: without aliases the key is left out, as are
    // efforts that are nullopt, whereas an empty list of efforts is still written as [].
    DiscoveredRuntime runtime{"codex", "Codex", "codex", "codex", {true, "/bin/codex", "codex 1.0", std::nullopt},
                              {}, {"/h/.codex/config.toml"}, {"models_unverified"}};
    runtime.models.push_back({{}, "m1", "Model One", "config.toml / model", std::nullopt, true});
    runtime.models.push_back({{"alias"}, "m2", "m2", "a \xC2\xB7 b", std::vector<std::string>{}, false});
    runtime.models.push_back({{}, "m3", "m3", "s", std::vector<std::string>{"low", "high"}, false});
    const DiscoveryReport report{"2025-03-01T08:15:30.250+00:00", {runtime}};
    // Compared as text, not as parsed JSON, so a change in key order or spacing fails too.
    EXPECT_EQ(write_report_json(report),
              R"({"scannedAt":"2025-03-01T08:15:30.250+00:00","runtimes":[{"id":"codex","name":"Codex",)"
              R"("executable":"codex","adapter":"codex","probe":{"found":true,"path":"/bin/codex",)"
              R"("version":"codex 1.0","error":null},"models":[)"
              R"({"modelId":"m1","name":"Model One","source":"config.toml / model","selected":true},)"
              R"({"aliases":["alias"],"modelId":"m2","name":"m2","source":"a · b","selected":false,)"
              R"("supportedReasoningEfforts":[]},)"
              R"({"modelId":"m3","name":"m3","source":"s","selected":false,"supportedReasoningEfforts":["low","high"]}],)"
              R"("configSources":["/h/.codex/config.toml"],"warnings":["models_unverified"]}]})");
}

TEST(DiscoverModels, CopiesTheRowAndItsProbe) {
    const ProbeResult probe{true, "/nonexistent/bin/pi", "pi 1", std::nullopt};
    // Index 5 is the Pi row, so this test depends on the order of the table. The probe claims a
    // tool was found at a path that does not exist, which makes the model query fail to start.
    const DiscoveredRuntime runtime = discover_models(AgentHomes{}, kKnownRuntimes[5], probe);
    EXPECT_EQ(runtime.id, "pi");
    EXPECT_EQ(runtime.name, "Pi");
    EXPECT_EQ(runtime.adapter, "pi");
    EXPECT_EQ(runtime.probe.version, "pi 1");
    EXPECT_EQ(runtime.probe.path, "/nonexistent/bin/pi");
    // Only what Pi's own rules say of a tool that cannot be started.
    EXPECT_EQ(runtime.warnings, (std::vector<std::string>{"pi_query_start_failed", "pi_model_note"}));
}

TEST(DiscoverModels, WarnsAboutAFoundToolWithoutRules) {
    const KnownRuntime other{"other", "Other", "other", "generic"};
    EXPECT_EQ(discover_models({}, other, {true, "/bin/other", "", std::nullopt}).warnings,
              std::vector<std::string>{"runtime_model_format_unsupported"});
    // The same row gives no warning when the tool was not found.
    EXPECT_TRUE(discover_models({}, other, {false, "", "", "Runtime executable not found: other"}).warnings.empty());
}

}  // namespace
}  // namespace veltrane::discovery
