/*
 * Opens workspace storage directly on a temporary directory and checks how a state.json found
 * there gets into the database. A valid file is imported by the first opening that sees it, and
 * after that the database alone answers. A missing file leaves the import pending, and a refused
 * one fails each opening without being changed. The tests therefore open the same directory
 * several times and compare both the loaded JSON and the bytes of the file.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "storage/workspace_load.hpp"
#include "storage/workspace_open.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

class LegacyImport : public ::testing::Test {
protected:
    std::filesystem::path state_file() const { return temp.path() / "state.json"; }
    // Opens storage anew on each call, so two calls stand for two starts of the application.
    // Errors come back as text in place of the JSON, so a failed comparison shows the reason.
    std::string load_full() {
        auto opened = open_workspace_storage(temp.path());
        if (!opened) return "open failed: " + opened.error();
        auto loaded = load_workspace_snapshot((*opened)->handle(), LoadMode::full);
        return loaded ? core::write_json_compact(*loaded) : loaded.error();
    }
    TempDir temp;
};

TEST_F(LegacyImport, ImportsOnceAndNeverTouchesTheFile) {
    // The odd spacing and unsorted keys would be lost if the file were ever parsed and written
    // back, so the byte comparison below would notice.
    const std::string legacy =
        R"({"tasks":[{"id":"t1","events":[{"id":"e","taskId":"t1","runId":"r","memberId":"m"}]}], "goals" : [1]})";
    write_file(state_file(), legacy);
    EXPECT_EQ(load_full(), R"({"goals":[1],"tasks":[{"events":[{"id":"e","memberId":"m","runId":"r","taskId":"t1"}],"id":"t1"}]})");
    EXPECT_EQ(read_file(state_file()), legacy);

    write_file(state_file(), R"({"goals":[2]})");  // a later edit is never read again
    EXPECT_EQ(load_full(), R"({"goals":[1],"tasks":[{"events":[{"id":"e","memberId":"m","runId":"r","taskId":"t1"}],"id":"t1"}]})");
}

TEST_F(LegacyImport, WithoutAFileNothingIsStoredAndTheNextOpeningLooksAgain) {
    // Finding no file is not recorded as a finished import; otherwise the file written next would
    // be ignored.
    EXPECT_EQ(load_full(), "null");
    write_file(state_file(), R"({"goals":[]})");
    EXPECT_EQ(load_full(), R"({"goals":[]})");
}

TEST_F(LegacyImport, RefusedFilesFailEveryOpeningAndStayAsTheyAre) {
    struct Case {
        std::string content;
        std::string message;
    };
    // Columns count from 1: in "{} x" the x is the fourth character, and of 128 nested brackets
    // the last opening one is refused.
    const Case cases[] = {
        {"[]", "Workspace must be an object"},
        {R"({"tasks":[{"id":"a"},{"id":"a"}]})", "Duplicate task identifier"},
        {"{} x", "Saved state is invalid; file preserved: trailing characters at line 1 column 4 in {}"},
        {std::string(128, '[') + std::string(128, ']'),
         "Saved state is invalid; file preserved: recursion limit exceeded at line 1 column 128 in {}"},
    };
    for (const auto& c : cases) {
        write_file(state_file(), c.content);
        // The second attempt shows that a failed import is not marked as done.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto opened = open_workspace_storage(temp.path());
            ASSERT_FALSE(opened) << c.content;
            EXPECT_EQ(opened.error(), core::fill(c.message, {state_file().string()}));
        }
        EXPECT_EQ(read_file(state_file()), c.content);
        // The table exists but is empty, so the failed import left no record behind.
        EXPECT_EQ(testing::sqlite_cli(temp.path() / "workspace.sqlite3", "SELECT count(*) FROM storage_meta;"), "0\n");
    }
}

TEST_F(LegacyImport, ADirectoryInPlaceOfTheFileCannotBeRead) {
    std::filesystem::create_directory(state_file());
    auto opened = open_workspace_storage(temp.path());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Cannot read migration source; preserved: Is a directory (os error 21)");
}

}  // namespace
}  // namespace veltrane::storage
