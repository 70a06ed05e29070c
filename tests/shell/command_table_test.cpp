// The command table as the page sees it, driven through veltrane-cmd.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "core/json.hpp"
#include "shell/command_table.hpp"
#include "support/test_support.hpp"

namespace veltrane::shell {
namespace {

using core::Json;
using testing::CmdResult;
using testing::run_cmd;
using testing::TempDir;

class CommandTableTest : public ::testing::Test {
protected:
    // Hands all requests to one run of veltrane-cmd; runs within a test share the fixture's data
    // directory.
    CmdResult run(const std::vector<std::string>& requests) {
        return run_cmd(requests, {{"XDG_DATA_HOME", data_home.path().string()}});
    }
    TempDir data_home;
};

// Both sizes are needed: a name entered twice would shrink the set but not the table.
TEST(CommandTableNames, HoldsTheThirtyTwoCommandsOnce) {
    std::set<std::string_view> names;
    for (const auto& entry : command_table()) names.insert(entry.name);
    EXPECT_EQ(names.size(), 32u);
    EXPECT_EQ(command_table().size(), 32u);
}

TEST_F(CommandTableTest, RefusalsReachThePageAsPlainText) {
    struct Case {
        std::string request;
        std::string error;
    };
    // Names are matched exactly, including case and trailing spaces. An array as arguments counts
    // as having no keys, so the first required key is reported missing. The PDF chunk request from
    // another window gets the complaint about its offset, which shows that arguments are read
    // before the window is checked. "mainx" and "Main" show that the label is compared as a whole
    // and with its case.
    const Case cases[] = {
        {R"({"id":1,"cmd":"LOAD_STATE"})", "Command LOAD_STATE not found"},
        {R"({"id":1,"cmd":"load_state "})", "Command load_state  not found"},
        {R"({"id":1,"cmd":"load_task_event_page","args":{"taskId":"t"}})",
         "invalid args `after` for command `load_task_event_page`: command load_task_event_page missing required key after"},
        {R"({"id":1,"cmd":"load_task_event_page","args":[1]})",
         "invalid args `taskId` for command `load_task_event_page`: command load_task_event_page missing required key taskId"},
        {R"({"id":1,"cmd":"load_task_event_page","args":{"taskId":"t","after":"x"}})",
         "invalid args `after` for command `load_task_event_page`: invalid type: string \"x\", expected i64"},
        {R"({"id":1,"cmd":"read_artifact_pdf_chunk","window":"other","args":{"directory":"d","path":"p","offset":-1,"length":1}})",
         "invalid args `offset` for command `read_artifact_pdf_chunk`: invalid value: integer `-1`, expected u64"},
        {R"({"id":1,"cmd":"read_artifact_pdf_chunk","args":{"directory":"d","path":"p","offset":-1,"length":1}})",
         "invalid args `offset` for command `read_artifact_pdf_chunk`: invalid value: integer `-1`, expected u64"},
        {R"({"id":1,"cmd":"read_clipboard_attachments","window":"other"})",
         "This window cannot read clipboard attachments."},
        {R"({"id":1,"cmd":"read_artifact","window":"mainx","args":{"directory":"d","path":"p"}})",
         "This window cannot access local artifacts."},
        {R"({"id":1,"cmd":"open_external_url","window":"Main","args":{"url":"https://a"}})",
         "This window cannot open external links."},
        {R"({"id":1,"cmd":"save_clipboard_file","window":"other","args":{"name":"a","data":"b"}})",
         "This window cannot add attachments."},
        {R"({"id":1,"cmd":"read_attachment_image","window":"other","args":{"path":"p"}})",
         "This window cannot preview local images."},
        {R"({"id":1,"cmd":"save_state","bytes":"AAEC"})",
         "invalid args `state` for command `save_state`: command save_state expected a value for key state but the IPC call used a bytes payload"},
        {R"({"id":1,"cmd":"steer_run","args":{"runId":"r","memberId":"m","prompt":null}})",
         "invalid args `prompt` for command `steer_run`: invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        auto result = run({c.request});
        // The whole answer is compared, so a refusal may carry nothing besides its id and the
        // text.
        EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"err", c.error}})) << c.request;
    }
}

TEST_F(CommandTableTest, BackgroundImageCommandsRejectWithACode) {
    auto result = run({R"({"id":1,"cmd":"read_background_image","window":"other","args":{"path":"p"}})"});
    // Here err is an object holding a code, unlike the plain strings of the other commands, so the
    // page can tell failures apart without reading prose.
    EXPECT_EQ(result.answer(1)["err"], Json::parse(R"({"error":"storage_path_invalid"})"));
}

TEST_F(CommandTableTest, OptionalArgumentsMayBeNull) {
    // memberId null behaves as missing: every member of the run is stopped.
    auto result = run({R"({"id":1,"cmd":"stop_run","args":{"runId":"r","memberId":null}})"});
    // The value of a successful stop is itself null, so the presence of ok is checked separately
    // from its value.
    ASSERT_TRUE(result.answer(1).contains("ok"));
    EXPECT_EQ(result.answer(1)["ok"], nullptr);
}

TEST_F(CommandTableTest, DeepPayloadsAreRefusedWithoutACrash) {
    // The limit is 127 levels, counted from the payload's outermost value, so the last of these
    // 128 opening brackets is the one refused, at column 128.
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    const std::string allowed = std::string(127, '[') + std::string(127, ']');
    auto result = run({R"({"id":1,"cmd":"save_state","args":)" + deep + "}",
                       R"({"id":2,"cmd":"save_state","args":{"state":)" + std::string(127, '[') +
                           std::string(127, ']') + "}}",
                       R"({"id":3,"cmd":"save_state","args":)" + allowed + "}"});
    EXPECT_EQ(result.answer(1)["err"], "recursion limit exceeded at line 1 column 128");
    // The enclosing object is the first level, so 127 brackets inside it are one too many. The
    // text {"state": takes 9 columns, and the 127th bracket stands at 9 + 127 = 136.
    EXPECT_EQ(result.answer(2)["err"], "recursion limit exceeded at line 1 column 136");
    // 127 levels are a valid payload (it is just not an object).
    EXPECT_EQ(result.answer(3)["err"],
              "invalid args `state` for command `save_state`: command save_state missing required key state");
    // The answers alone would not show how the process ended; a stack overflow would appear here.
    EXPECT_EQ(result.exit_status, 0);
}

TEST_F(CommandTableTest, EveryCallIsAnsweredOnceEvenBackToBack) {
    std::vector<std::string> requests;
    for (int i = 1; i <= 50; ++i) {
        requests.push_back(R"({"id":)" + std::to_string(i) + R"(,"cmd":"save_state_delta","args":{"state":{}}})");
    }
    auto result = run(requests);
    // The number of lines rules out a second answer to any request, and the loop below finds one
    // for each id. The order in which they arrive is left open.
    ASSERT_EQ(result.lines.size(), 50u);
    for (int i = 1; i <= 50; ++i) EXPECT_TRUE(result.answer(i).contains("ok")) << i;
}

TEST_F(CommandTableTest, MalformedRequestLinesAreAnsweredAndTheRunnerGoesOn) {
    auto result = run({"{not json", R"({"id":2,"cmd":"LOAD"})"});
    ASSERT_EQ(result.lines.size(), 2u);
    // A line that cannot be parsed yields no id, so its answer carries null; the next request is
    // still served.
    EXPECT_TRUE(result.lines[0]["id"].is_null());
    EXPECT_EQ(result.answer(2)["err"], "Command LOAD not found");
}

// Neither "nested" nor the directory below it exists beforehand, so setup has to create the
// missing parent as well. With no requests the runner only sets up and ends normally.
TEST(SetupApp, CreatesThePrivateDataDirectory) {
    TempDir home;
    auto result = run_cmd({}, {{"XDG_DATA_HOME", (home.path() / "nested").string()}});
    EXPECT_EQ(result.exit_status, 0);
    struct stat info {};
    ASSERT_EQ(::stat((home.path() / "nested" / "dev.veltrane.app").c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner and
    // none for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SetupApp, AnUnwritableDataDirectoryIsFatal) {
    TempDir home;
    // A regular file stands where the data home should be, so a lookup below it fails with "Not a
    // directory". Unlike removed write permission, this also stops a test that runs as root.
    testing::write_file(home.path() / "blocker", "");
    auto result = run_cmd({}, {{"XDG_DATA_HOME", (home.path() / "blocker").string()}});
    // Setup failed before any request could be served, so the runner ends with its own status and
    // explains itself on stderr.
    EXPECT_EQ(result.exit_status, 101);
    // The migration's inspection of the data directory is the first step to meet the file.
    EXPECT_EQ(result.stderr_text,
              "Failed to setup app: error encountered during setup hook: Cannot inspect Veltrane data directory: Not a "
              "directory (os error 20)\n");
}

}  // namespace
}  // namespace veltrane::shell
