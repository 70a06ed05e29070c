// Files planted or damaged in the data directory, met through veltrane-cmd:
// every answer is valid UTF-8 and names the bad file, a named pipe is refused
// at once instead of holding the storage lock, and the process still quits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <sstream>

#include "core/text.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using core::Json;
using testing::run_cmd;
using testing::TempDir;
using testing::write_file;

constexpr const char* kLoadState = R"({"id":1,"cmd":"load_state"})";
constexpr const char* kLoadTrace = R"({"id":1,"cmd":"load_trace_events","args":{"refs":[["t","r","m"]]}})";

class HostileFiles : public ::testing::Test {
protected:
    std::map<std::string, std::string> env() const { return {{"XDG_DATA_HOME", data_home.path().string()}}; }
    std::filesystem::path data_dir() const { return data_home.path() / "dev.veltrane.app"; }
    std::filesystem::path trace() const { return data_dir() / "traces" / "t" / "r" / "m.jsonl"; }
    TempDir data_home;
};

TEST_F(HostileFiles, InvalidUtf8InAFileGivesAValidAnswerThatNamesTheFile) {
    struct Case {
        const char* what;
        std::filesystem::path bad_file;
        std::function<void()> damage;
        const char* request;
    };
    const Case cases[] = {
        {"legacy store", data_dir() / "state.json",
         [this] { write_file(data_dir() / "state.json", "{\"goals\":\"\xFF\"}"); }, kLoadState},
        {"trace line with an overlong sequence", trace(),
         [this] {
             write_file(trace(), R"({"id":"e","taskId":"t","runId":"r","memberId":"m","timestamp":"x","kind":"stdout","text":")"
                                 "\xC0\xAF\"}\n");
         },
         kLoadTrace},
        {"stored text", data_dir() / "workspace.sqlite3",
         [this] {
             run_cmd({R"({"id":1,"cmd":"save_state","args":{"state":{"goals":[]}}})"}, env());
             testing::sqlite_cli(data_dir() / "workspace.sqlite3",
                              "UPDATE workspace_fields SET json=CAST(X'225BFE5D22' AS TEXT) WHERE key='goals';");
         },
         kLoadState},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(data_dir());
        std::filesystem::create_directories(trace().parent_path());
        c.damage();
        auto result = run_cmd({c.request}, env());
        EXPECT_EQ(core::utf8_lossy(result.stdout_text), result.stdout_text) << c.what;
        const auto& error = result.answer(1)["err"];
        ASSERT_TRUE(error.is_string()) << c.what << ": " << result.stdout_text;
        EXPECT_NE(error.get<std::string>().find(c.bad_file.string()), std::string::npos) << error;
        EXPECT_NE(error.get<std::string>().find("\xEF\xBF\xBD"), std::string::npos) << error;  // the bad byte as U+FFFD
    }
}

TEST_F(HostileFiles, APipeWhereStorageOpensAFileIsRefusedAtOnceAndTheProcessStillQuits) {
    struct Case {
        const char* relative;
        const char* request;
        const char* message;  // {} is the pipe's path
    };
    const Case cases[] = {
        {"state.json", kLoadState, "Cannot read migration source; preserved: {} is not a regular file"},
        {"workspace.sqlite3", kLoadState, "Cannot open data file: {} is not a regular file"},
        {"workspace.sqlite3-journal", kLoadState, "Cannot open data file: {} is not a regular file"},
        {"traces/t/r/m.jsonl", kLoadTrace, "Cannot recover trace {}: not a regular file"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(data_dir());
        std::filesystem::create_directories(trace().parent_path());
        const auto pipe = data_dir() / c.relative;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

        testing::CmdSession session(env());
        session.send(c.request);
        session.send(R"({"id":2,"cmd":"load_workspace_summary"})");  // answered: the storage lock was let go
        std::map<int, Json> answers;
        while (answers.size() < 2) {
            auto line = session.read_line(std::chrono::seconds(30));
            ASSERT_TRUE(line) << c.relative;
            if (line->contains("id")) answers[(*line)["id"].get<int>()] = *line;
        }
        EXPECT_EQ(answers[1]["err"], core::fill(c.message, {pipe.string()}));
        EXPECT_TRUE(answers[2].contains("ok") || answers[2].contains("err")) << answers[2];
        EXPECT_EQ(session.end_with_signal(SIGTERM), 0) << c.relative;
    }
}

// The address space veltrane-cmd has mapped now (VmSize), in bytes.
std::uint64_t mapped_bytes(pid_t pid) {
    std::istringstream status(testing::read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    }
    ADD_FAILURE() << "no VmSize for " << pid;
    return 0;
}

TEST_F(HostileFiles, ALoadThatRunsOutOfAddressSpaceFailsTheCallTheProcessServesOnAndOthersSave) {
    if (testing::kSanitizerBuild) GTEST_SKIP() << "a sanitizer's allocator cannot run out of address space gracefully";
    // A workspace whose one field is a 48 MB text, stored straight into the database.
    constexpr const char* kSave = R"({"id":1,"cmd":"save_state","args":{"state":{"goals":[]}}})";
    const auto store_big_field = [&] {
        testing::sqlite_cli(data_dir() / "workspace.sqlite3",
                            "UPDATE workspace_fields SET json='\"'||hex(zeroblob(24*1024*1024))||'\"' WHERE key='goals';");
    };
    run_cmd({kSave}, env());
    store_big_field();

    // Each limit leaves a little more room above what the process has mapped
    // once it serves, so that the load runs out at another step each time:
    // reading the row, parsing it, writing the answer, sending it.
    for (const std::uint64_t headroom_mb : {48, 96, 144, 192, 256}) {
        testing::CmdSession session(env());
        session.send(R"({"id":1,"cmd":"storage_info"})");
        auto warmed = session.read_line(std::chrono::seconds(30));
        ASSERT_TRUE(warmed && warmed->contains("ok"));
        const rlimit limit{mapped_bytes(session.pid()) + headroom_mb * 1024 * 1024, RLIM_INFINITY};
        ASSERT_EQ(::prlimit(session.pid(), RLIMIT_AS, &limit, nullptr), 0);

        session.send(R"({"id":2,"cmd":"load_state"})");
        session.send(R"({"id":3,"cmd":"load_workspace_summary"})");
        session.send(R"({"id":4,"cmd":"storage_info"})");
        std::map<int, Json> answers;
        while (answers.size() < 3) {
            auto line = session.read_line(std::chrono::seconds(60));
            ASSERT_TRUE(line) << "no answer with " << headroom_mb << " MB to spare";
            answers[(*line)["id"].get<int>()] = *line;
        }
        for (const int id : {2, 3}) {
            // Whatever ran out, the call has an answer: the workspace, the failure, or the poisoned lock after it.
            EXPECT_TRUE(answers[id].contains("ok") || answers[id]["err"].is_string()) << answers[id].dump().substr(0, 200);
        }
        EXPECT_TRUE(answers[4].contains("ok")) << headroom_mb;
        // Whatever the load left behind, it holds no transaction open: another process saves while this one lives.
        EXPECT_EQ(run_cmd({kSave}, env()).answer(1), Json::parse(R"({"id":1,"ok":null})")) << headroom_mb;
        EXPECT_EQ(session.finish(), 0) << headroom_mb;
        store_big_field();
    }
}

}  // namespace
}  // namespace veltrane::storage
