/*
 * Sends JSON request lines to the command runner and checks the answers it prints, for probing one
 * executable and for scanning the whole environment. Fixture programs stand in for the agent
 * tools, and temporary directories take the place of the user's data, so the expected versions and
 * warnings are fixed. Answers are looked up by request id, which lets several requests share a
 * run. Where the order of keys matters, the raw output text is searched instead of the parsed
 * answer.
 */
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "discovery/known_runtimes.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::Json;
using testing::TempDir;

// The probe directory holds programs asked for by full path, one for each outcome; the tools
// directory is used as a whole PATH.
const fs::path kFixtures = fs::path(VELTRANE_TEST_DIR) / "discovery" / "fixtures";

// Compact writing keeps the request on one line, like the literal requests beside it. The id is
// what the answer is later found by.
std::string probe_request(int id, const std::string& executable) {
    return core::write_json_compact({{"id", id}, {"cmd", "probe_runtime"}, {"args", {{"executable", executable}}}});
}

// All eight requests go through one run, so a slow or failing probe must not disturb the answers
// to the others. The last request leaves out the executable and is the only one expected to answer
// with "err"; a probe that goes wrong still answers "ok" and tells of it in its "error" field.
TEST(DiscoveryCommands, ProbeRuntimeAnswersEveryOutcome) {
    TempDir data;
    const auto probe = [](const char* name) { return (kFixtures / "probe" / name).string(); };
    const auto started = std::chrono::steady_clock::now();
    const auto result = testing::run_cmd(
        {
            probe_request(1, probe("version-tool")),
            probe_request(2, probe("silent-tool")),
            probe_request(3, probe("hanging-tool")),
            probe_request(4, probe("failing-tool")),
            probe_request(5, probe("detached-tool")),
            probe_request(6, probe("no-such-tool")),
            probe_request(7, probe("stderr-tool")),
            R"({"id":8,"cmd":"probe_runtime","args":{}})",
        },
        {{"XDG_DATA_HOME", data.path().string()}});
    // Two tries of 5 seconds put a hanging probe at about 10 seconds, so the 14-second bound below
    // leaves about 4 for everything else. Two such probes run one after the other would need about
    // 20.
    const auto took = std::chrono::steady_clock::now() - started;

    // An answer without "ok" becomes null here, so the checks below fail with a readable
    // difference instead of throwing.
    const auto ok = [&](int id) { return result.answer(id).value("ok", Json()); };
    EXPECT_EQ(ok(1), Json({{"found", true},
                           {"path", probe("version-tool")},
                           {"version", "fake-tool 1.2.3 (build 42)"},
                           {"error", nullptr}}));
    // Printing nothing is not a failure: the version is empty and the error stays null.
    EXPECT_EQ(ok(2)["version"], "");
    EXPECT_EQ(ok(2)["error"], nullptr);
    EXPECT_EQ(ok(3)["error"], "Version probe timed out after 5 seconds");
    // "found" tells that the executable was located, not that it answered, so it stays true after
    // a timeout.
    EXPECT_EQ(ok(3)["found"], true);
    EXPECT_EQ(ok(4)["error"], "Version probe exited with exit status: 2");
    EXPECT_EQ(ok(4)["version"], "");
    EXPECT_EQ(ok(5)["version"], "fake-tool 4.0");
    EXPECT_EQ(ok(5)["error"], nullptr);
    // For a missing executable the path field is empty, and the requested path appears only in the
    // error text.
    EXPECT_EQ(ok(6), Json({{"found", false},
                           {"path", ""},
                           {"version", ""},
                           {"error", "Runtime executable not found or not executable: " + probe("no-such-tool")}}));
    EXPECT_EQ(ok(7)["version"], "fake-tool 3.1");
    EXPECT_TRUE(result.answer(8).contains("err"));
    // The probes run side by side; the hanging ones end at their 5-second
    // limit, tried twice.
    EXPECT_LT(took, 14s);
    // The answer keeps the record's key order.
    EXPECT_NE(result.stdout_text.find(R"({"id":1,"ok":{"found":true,"path":)"), std::string::npos);
}

// PATH holds only the fixture directory, so a tool of the same name installed on the machine
// cannot take a fixture's place. HOME is an empty temporary directory, which is why no models or
// configuration sources are expected.
TEST(DiscoveryCommands, DiscoverLocalEnvironmentListsTheSixToolsInOrder) {
    TempDir data;
    const auto result = testing::run_cmd({R"({"id":1,"cmd":"discover_local_environment"})"},
                                         {{"XDG_DATA_HOME", data.path().string()},
                                          {"HOME", data.path().string()},
                                          {"PATH", (kFixtures / "tools").string()}});
    const Json report = result.answer(1).value("ok", Json());
    // The report is const, and indexing a const Json with a missing key is undefined, so the test
    // must stop here if the key is absent.
    ASSERT_TRUE(report.contains("runtimes")) << result.stdout_text;
    ASSERT_EQ(report["runtimes"].size(), 6u);
    // The order of kKnownRuntimes is the expected order of the report, so entry i of one is
    // compared with entry i of the other.
    for (std::size_t i = 0; i < kKnownRuntimes.size(); ++i) {
        const Json& runtime = report["runtimes"][i];
        const std::string executable(kKnownRuntimes[i].executable);
        EXPECT_EQ(runtime["id"], std::string(kKnownRuntimes[i].id));
        EXPECT_EQ(runtime["name"], std::string(kKnownRuntimes[i].name));
        EXPECT_EQ(runtime["adapter"], std::string(kKnownRuntimes[i].adapter));
        EXPECT_EQ(runtime["probe"]["path"], (kFixtures / "tools" / executable).string());
        // Each fixture answers with its own name, for example "codex 1.0.0", which shows that the
        // right program was run for each entry.
        EXPECT_EQ(runtime["probe"]["version"], executable + " 1.0.0");
        EXPECT_EQ(runtime["models"], Json::array());
        EXPECT_EQ(runtime["configSources"], Json::array());
        // Without any configuration file only the notes that a tool's rules
        // always add remain, and what the two listings make of a tool that
        // prints its version whatever it is asked (TraeX's missing home
        // cannot be its working directory).
        const Json notes = executable == "codex"    ? Json::array({"codex_user_config_only"})
                           : executable == "claude" ? Json::array({"claude_user_config_only"})
                           : executable == "kimi"   ? Json::array({"kimi_acp_note"})
                           : executable == "pi"     ? Json::array({"pi_model_list_unrecognized", "pi_model_note"})
                           : executable == "traex"
                               ? Json::array({"trying_local_cache\x1f" "traex_query_start_failed", "traex_user_config_note"})
                               : Json::array();
        // The lists are compared whole, so an extra note or another order fails too. In TraeX's
        // first note the byte 0x1F separates the code, trying_local_cache, from its detail,
        // traex_query_start_failed.
        EXPECT_EQ(runtime["warnings"], notes);
    }
    // Only the place of scannedAt is checked, as its value changes from run to run.
    EXPECT_NE(result.stdout_text.find(R"({"id":1,"ok":{"scannedAt":")"), std::string::npos);
    EXPECT_NE(result.stdout_text.find(R"("runtimes":[{"id":"codex","name":"Codex","executable":"codex","adapter":"codex","probe":{)"),
              std::string::npos);
}

}  // namespace
}  // namespace veltrane::discovery
