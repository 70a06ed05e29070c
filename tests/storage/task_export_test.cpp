/*
 * Exports tasks into temporary data directories and inspects what lands on disk: name,
 * permissions, exact bytes, and the absence of leftovers after a refusal or failure. Error texts
 * are compared in full, including the system's error number where the system caused the fault. The
 * failing write runs in a forked child, so that its resource limit does not reach the other tests.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "storage/task_export.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A missing directory counts as no exports, since a refused task need not have created it.
std::vector<fs::path> exports_in(const fs::path& data_dir) {
    std::vector<fs::path> files;
    if (!fs::exists(data_dir / "exports")) return files;
    for (const auto& entry : fs::directory_iterator(data_dir / "exports")) files.push_back(entry.path());
    return files;
}

TEST(TaskExport, WritesAPrivatePrettyFileNamedAfterTheTaskAndAUuid) {
    TempDir temp;
    // The keys are deliberately unsorted. The file must have them in byte order at every level, so
    // "Z" comes before "a", with two-space indents, empty containers kept on one line and no final
    // line feed.
    const auto task = testing::json(R"({"title":"T","id":"task-1","nested":{"b":[],"a":{},"Z":[1,"x\ty"]}})");
    auto first = export_task_file(temp.path(), task);
    auto second = export_task_file(temp.path(), task);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second);
    // Exporting the same task again must give a new file and leave the first one as it was; both
    // are read back below.
    EXPECT_NE(*first, *second);
    const fs::path path = *first;
    EXPECT_EQ(path.parent_path(), temp.path() / "exports");
    // The fixed 4 and the [89ab] are the version and variant digits of a random UUID.
    EXPECT_TRUE(std::regex_match(path.filename().string(),
                                 std::regex("task-1-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.json")))
        << path;
    EXPECT_EQ(testing::file_mode(path), 0600u);
    EXPECT_EQ(testing::file_mode(temp.path() / "exports"), 0700u);
    const std::string expected =
        "{\n  \"id\": \"task-1\",\n  \"nested\": {\n    \"Z\": [\n      1,\n      \"x\\ty\"\n    ],\n"
        "    \"a\": {},\n    \"b\": []\n  },\n  \"title\": \"T\"\n}";
    EXPECT_EQ(testing::read_file(path), expected);
    EXPECT_EQ(testing::read_file(*second), expected);
}

TEST(TaskExport, RefusesTasksWithoutAUsableIdentifierAndWritesNothing) {
    TempDir temp;
    // A value that is no object, a missing id and an id that is not a string share one message.
    // "a/b" is a string, but its slash would make it a path rather than a file name.
    const std::pair<std::string, std::string> cases[] = {
        {"5", "Task has no identifier"},
        {R"({"title":"x"})", "Task has no identifier"},
        {R"({"id":5})", "Task has no identifier"},
        {R"({"id":"a/b"})", "Invalid task, run or member identifier"},
    };
    for (const auto& [task, message] : cases) {
        auto result = export_task_file(temp.path(), testing::json(task));
        ASSERT_FALSE(result) << task;
        EXPECT_EQ(result.error(), message);
    }
    EXPECT_TRUE(exports_in(temp.path()).empty());
}

TEST(TaskExport, AFailedWriteLeavesNoHalfWrittenFile) {
    TempDir temp;
    // A file size limit makes the write fail part-way, as a full disk would.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond 4096 bytes fails with error 27 instead of killing
        // the process. The 100,000-character text is sure to cross that limit. Leaving through
        // _exit keeps the child from running the parent's cleanup.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = export_task_file(temp.path(), {{"id", "t"}, {"text", std::string(100'000, 'x')}});
        ::_exit(!result && result.error() == "Export failed: File too large (os error 27)" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The parent looks after the child has ended, so a partial file would still be found here.
    EXPECT_TRUE(exports_in(temp.path()).empty());
}

TEST(TaskExport, AnExportDirectoryThatCannotBeCreatedIsReported) {
    TempDir temp;
    // A plain file holds the name the directory needs.
    testing::write_file(temp.path() / "exports", "in the way");
    auto result = export_task_file(temp.path(), testing::json(R"({"id":"t"})"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cannot create data directory: File exists (os error 17)");
}

}  // namespace
}  // namespace veltrane::storage
