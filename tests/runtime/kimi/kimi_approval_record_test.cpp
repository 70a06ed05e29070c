/*
 * Checks the file that remembers a Kimi session as approved: one call writes it under permissions,
 * task, member and session, and another reads it back and compares it with the turn at hand. Both
 * find the file from the same identifiers, so a session that cannot name a file is an error for
 * both. A record that is absent, damaged or different is no error but a plain "not approved". The
 * last test kills a writing process again and again to show that the record is replaced whole.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/kimi/kimi_approval_record.hpp"
#include "runtime/start_request.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime::kimi {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The directories are out of alphabetical order on purpose, so that sorting them on the way to the
// record would be noticed. No task is given here; the "task-1" in the paths below comes from the
// base request.
StartRequest approval_turn() {
    return testing::start_request(core::Json{
        {"runId", ""},
        {"memberId", "member_1"},
        {"runtime", {{"id", "kimi"}, {"name", ""}, {"executable", "kimi"}, {"adapter", ""}, {"enabled", false}}},
        {"directory", "/work/project"},
        {"additionalDirectories", core::Json::array({"/work/b", "/work/a"})},
        {"prompt", ""},
    });
}

const std::optional<std::string> kSession = "sess-42";

TEST(KimiApprovalRecord, IsWrittenCompactInPrivateDirectoriesWithNothingElseLeft) {
    TempDir data;
    ASSERT_TRUE(kimi_write_approval_record(data.path(), approval_turn(), kSession));

    const auto member_dir = data.path() / "permissions" / "task-1" / "member_1";
    const auto record = member_dir / "sess-42.json";
    // Just the runtime, its arguments and the directories are stored. The prompt is not, so a
    // later turn with another prompt can still match.
    EXPECT_EQ(read_file(record),
              R"({"additionalDirectories":["/work/b","/work/a"],"args":[],"directory":"/work/project",)"
              R"("executable":"kimi","runtimeId":"kimi"})");
    // Owner access only, for the file here and for each directory level below `permissions` as
    // well as that directory itself.
    EXPECT_EQ(testing::file_mode(record), 0600u);
    for (const auto& dir : {data.path() / "permissions", data.path() / "permissions" / "task-1", member_dir}) {
        EXPECT_EQ(testing::file_mode(dir), 0700u) << dir;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(member_dir), {}), 1) << "temporary file left behind";
}

TEST(KimiApprovalRecord, MatchesOnlyTheSameRuntimeAndDirectoriesAsJsonValues) {
    TempDir data;
    const auto turn = approval_turn();
    ASSERT_TRUE(kimi_write_approval_record(data.path(), turn, kSession));
    // Comparing the whole result with true also fails on an error, which is neither true nor
    // false.
    EXPECT_EQ(kimi_session_approved_by_record(data.path(), turn, kSession), true);

    const auto record = data.path() / "permissions" / "task-1" / "member_1" / "sess-42.json";
    struct Row {
        const char* name;
        std::string content;
        bool approved;
    };
    // Layout and key order do not matter, but array order does, and an extra key is refused just
    // like a missing one. A match therefore means the same set of keys with equal values.
    const Row rows[] = {
        {"indented, same values",
         "{\n  \"runtimeId\": \"kimi\",\n  \"executable\": \"kimi\",\n  \"directory\": \"/work/project\",\n"
         "  \"args\": [],\n  \"additionalDirectories\": [\"/work/b\", \"/work/a\"]\n}\n",
         true},
        {"directories in another order",
         R"({"additionalDirectories":["/work/a","/work/b"],"args":[],"directory":"/work/project","executable":"kimi","runtimeId":"kimi"})",
         false},
        {"other args",
         R"({"additionalDirectories":["/work/b","/work/a"],"args":["-v"],"directory":"/work/project","executable":"kimi","runtimeId":"kimi"})",
         false},
        {"an extra key",
         R"({"additionalDirectories":["/work/b","/work/a"],"args":[],"directory":"/work/project","executable":"kimi","runtimeId":"kimi","x":1})",
         false},
        {"a missing key", R"({"additionalDirectories":["/work/b","/work/a"],"args":[],"directory":"/work/project","executable":"kimi"})",
         false},
        {"cut short by a crash", R"({"additionalDirectories":["/work/b","/wo)", false},
        {"empty", "", false},
        {"not JSON at all", "\xff\xfe garbage", false},
    };
    for (const auto& row : rows) {
        // The record is overwritten at the path where the call above put it, so the content is the
        // sole difference between rows.
        write_file(record, row.content);
        auto approved = kimi_session_approved_by_record(data.path(), turn, kSession);
        // Content that cannot be parsed has to give a value of false, not an error, so an error
        // ends the test.
        ASSERT_TRUE(approved) << row.name << ": " << approved.error();
        EXPECT_EQ(*approved, row.approved) << row.name;
    }
}

TEST(KimiApprovalRecord, AMissingOrUnreadableRecordIsNotAnApproval) {
    TempDir data;
    const auto turn = approval_turn();
    EXPECT_EQ(kimi_session_approved_by_record(data.path(), turn, kSession), false);

    // A directory where the record should be cannot be read as a file.
    std::filesystem::create_directories(data.path() / "permissions" / "task-1" / "member_1" / "sess-42.json");
    EXPECT_EQ(kimi_session_approved_by_record(data.path(), turn, kSession), false);
}

// The session becomes a file name, so a value like "../escape" would lead out of the member's
// directory. No session at all has its own message, while an empty or a 129-character one is an
// invalid identifier.
TEST(KimiApprovalRecord, ASessionThatCannotBeLocatedIsRefused) {
    TempDir data;
    struct Row {
        std::optional<std::string> session;
        std::string error;
    };
    const Row rows[] = {
        {std::nullopt, "Kimi session missing"},
        {"../escape", "Invalid task, run or member identifier"},
        {"", "Invalid task, run or member identifier"},
        {std::string(129, 's'), "Invalid task, run or member identifier"},
    };
    for (const auto& row : rows) {
        auto written = kimi_write_approval_record(data.path(), approval_turn(), row.session);
        ASSERT_FALSE(written) << row.error;
        EXPECT_EQ(written.error(), row.error);
        // Reading must refuse with the same message; a plain false would hide that the session was
        // unusable.
        auto read = kimi_session_approved_by_record(data.path(), approval_turn(), row.session);
        ASSERT_FALSE(read) << row.error;
        EXPECT_EQ(read.error(), row.error);
    }
    // The identifiers are checked before anything is created, so refused writes leave no
    // directories behind.
    EXPECT_FALSE(std::filesystem::exists(data.path() / "permissions"));
}

TEST(KimiApprovalRecord, ASecondWriteReplacesTheRecordAndAFailedOneKeepsIt) {
    TempDir data;
    auto turn = approval_turn();
    ASSERT_TRUE(kimi_write_approval_record(data.path(), turn, kSession));
    // The arguments are part of the record but not of its path, so the next write goes to the same
    // file, and the turn without the flag no longer matches.
    turn.runtime.args = {"--flag"};
    ASSERT_TRUE(kimi_write_approval_record(data.path(), turn, kSession));
    EXPECT_EQ(kimi_session_approved_by_record(data.path(), turn, kSession), true);
    EXPECT_EQ(kimi_session_approved_by_record(data.path(), approval_turn(), kSession), false);

    // A file in the way of the directories: the error names the cause.
    TempDir blocked;
    // A plain file takes the name of the first directory, which makes creating the levels below it
    // fail with ENOTDIR, error 20 on Linux.
    write_file(blocked.path() / "permissions", "");
    auto refused = kimi_write_approval_record(blocked.path(), turn, kSession);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cannot create data directory: Not a directory (os error 20)");
}

// A writer killed at arbitrary moments while it rewrites the record between
// two large values: the record is always one of them, whole.
TEST(KimiApprovalRecord, SurvivesAWriterKilledMidWrite) {
    TempDir data;
    auto first = approval_turn();
    // 2000 entries of 206 characters make a record of over 400 KB, large enough for a kill to land
    // in the middle of a write. The two values differ in every entry, so a mixture would match
    // neither.
    first.additional_directories.assign(2000, "/work/" + std::string(200, 'a'));
    auto second = first;
    second.additional_directories.assign(2000, "/work/" + std::string(200, 'b'));
    // The record exists before the first round, so a writer killed before its first write is
    // finished still leaves a whole one.
    ASSERT_TRUE(kimi_write_approval_record(data.path(), first, kSession));

    for (int round = 0; round < 12; ++round) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The child never leaves this loop and so never returns into the test framework; the
            // parent's SIGKILL is what ends it. Even rounds of `i` write `second`, odd ones
            // `first`.
            for (int i = 0;; ++i) (void)kimi_write_approval_record(data.path(), i % 2 ? first : second, kSession);
        }
        // The delay grows from 5 ms to 82 ms over the twelve rounds, so the kills hit different
        // points of the writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 7));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);

        // The writer has been waited for by now, so the record cannot change between the two
        // reads. An error counts as no match.
        const bool is_first = kimi_session_approved_by_record(data.path(), first, kSession).value_or(false);
        const bool is_second = kimi_session_approved_by_record(data.path(), second, kSession).value_or(false);
        // Exactly one must match. If both are false, the record is missing, cut short or mixed.
        EXPECT_TRUE(is_first != is_second) << "round " << round << ": the record is neither value";
    }
}

}  // namespace
}  // namespace veltrane::runtime::kimi
