/*
 * Runs the migration of an older data folder inside a temporary home folder, where the old and the
 * new folder are siblings. The fixture builds a small previous installation, and folders are
 * turned into maps from relative path to contents so that before and after compare as plain
 * values. A successful run must copy everything with tightened modes and keep the original. A
 * refused run over that installation must leave the old tree as it was and nothing beside it.
 * Error texts are compared word for word, so rewording one means changing it here too.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "storage/brand_migration.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::string_view kBundle = "dev.veltrane.app";
constexpr std::string_view kPrevious = "dev.lumentarium.app";

// Every entry below `root`: its kind and, for files, its bytes (and modes when asked).
std::map<std::string, std::string> tree(const fs::path& root, bool with_modes = false) {
    // A sorted map makes two trees comparable whatever order the directory iterator visits them
    // in.
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // lstat describes a symlink itself, so a link shows up as "other" and not as the file it
        // points to.
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        // Only regular files are read; opening a FIFO here would block until something wrote to
        // it.
        std::string description = S_ISDIR(info.st_mode) ? "dir" : S_ISREG(info.st_mode) ? "file:" + read_file(it->path()) : "other";
        // The mode is printed in decimal: 0700 reads as 448 and 0600 as 384.
        if (with_modes) description += " mode " + std::to_string(info.st_mode & 0777);
        entries[fs::relative(it->path(), root).string()] = description;
    }
    return entries;
}

// Direct children only, dot names included, so a hidden staging folder would show up in the list.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BrandMigration : public ::testing::Test {
protected:
    fs::path data_dir() const { return home.path() / kBundle; }
    fs::path previous() const { return home.path() / kPrevious; }
    [[nodiscard]] std::expected<void, std::string> migrate() {
        return migrate_previous_brand_data(data_dir(), kBundle, kPrevious);
    }

    // A previous installation: a database, traces, exports and nested folders.
    void make_previous() {
        // The empty folder and the empty file below check that entries without content are copied
        // too; the "end" after 200,000 bytes in big.bin exposes a copy that stops early.
        fs::create_directories(previous() / "traces" / "t1" / "r1");
        fs::create_directories(previous() / "exports");
        fs::create_directories(previous() / "appearance" / "backgrounds" / "empty");
        testing::sqlite_cli(previous() / "workspace.sqlite3",
                         "CREATE TABLE workspace_fields(key TEXT PRIMARY KEY,json TEXT NOT NULL);"
                         "INSERT INTO workspace_fields VALUES('goals','[1]');");
        write_file(previous() / "traces" / "t1" / "r1" / "m1.jsonl", "line one\nline two\n");
        write_file(previous() / "exports" / "t1-x.json", "{}");
        write_file(previous() / "big.bin", std::string(200'000, 'z') + "end");
        write_file(previous() / "empty-file", "");
        ::chmod((previous() / "exports" / "t1-x.json").c_str(), 0644);
    }

    // Since a refusal changes nothing, a test can call this repeatedly on one fixture. The home
    // folder must hold only the previous folder when it is called, because the last check lists
    // everything in it.
    void expect_failure_leaves_everything(std::string_view message) {
        const auto before = tree(previous());
        auto result = migrate();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), message);
        EXPECT_FALSE(fs::exists(data_dir()));
        EXPECT_EQ(tree(previous()), before);
        EXPECT_EQ(names_in(home.path()), std::vector<std::string>{std::string(kPrevious)}) << "staging left behind";
    }

    TempDir home;
};

TEST_F(BrandMigration, CopiesVerifiesAndPublishesThePreviousData) {
    make_previous();
    const auto before = tree(previous(), true);
    ASSERT_TRUE(migrate());
    EXPECT_EQ(tree(previous(), true), before);

    // Modes are read for the copy but not for the source, because they are meant to differ:
    // t1-x.json is 0644 in the original and must arrive as 0600.
    auto copied = tree(data_dir(), true);
    auto expected = tree(previous());
    // Equal sizes rule out extra entries in the copy, which the loop below would not notice as it
    // walks the expected names only.
    ASSERT_EQ(copied.size(), expected.size());
    for (const auto& [name, description] : expected) {
        const bool directory = description == "dir";
        EXPECT_EQ(copied[name], description + (directory ? " mode 448" : " mode 384")) << name;  // 0700, 0600
    }
    EXPECT_EQ(names_in(home.path()), (std::vector<std::string>{std::string(kPrevious), std::string(kBundle)}));

    // A probe: if a second run copied again, this file would turn up in the data directory.
    write_file(previous() / "later", "x");
    ASSERT_TRUE(migrate());  // the data directory exists now: nothing more happens
    EXPECT_FALSE(fs::exists(data_dir() / "later"));
}

TEST_F(BrandMigration, NothingToMigrate) {
    // With neither folder present the call succeeds and creates nothing, not even an empty data
    // directory.
    ASSERT_TRUE(migrate());
    EXPECT_TRUE(names_in(home.path()).empty());

    fs::create_directory_symlink(home.path(), previous());  // would be refused if it were looked at
    fs::create_directory(data_dir());
    EXPECT_TRUE(migrate());
}

TEST_F(BrandMigration, ASymlinkOrSpecialFileInsideStopsIt) {
    make_previous();
    // The link points to a file inside the same tree, so even a link that leads nowhere else is
    // refused.
    fs::create_symlink("m1.jsonl", previous() / "traces" / "t1" / "r1" / "alias");
    expect_failure_leaves_everything("Previous app data contains a symlink or special file; preserved");
    // With the link gone, the FIFO is the only possible reason for the second refusal.
    fs::remove(previous() / "traces" / "t1" / "r1" / "alias");
    ASSERT_EQ(::mkfifo((previous() / "appearance" / "pipe").c_str(), 0600), 0);
    expect_failure_leaves_everything("Previous app data contains a symlink or special file; preserved");
}

TEST_F(BrandMigration, ADatabaseThatFailsTheQuickCheckStopsIt) {
    make_previous();
    // 2000 rows of 100 characters spread the table over many pages, leaving interior room to
    // damage.
    testing::sqlite_cli(previous() / "workspace.sqlite3",
                     "CREATE TABLE filler(x);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) "
                     "INSERT INTO filler SELECT printf('%0100d', i) FROM n;");
    // Damage a page in the middle of the table's tree.
    std::string bytes = read_file(previous() / "workspace.sqlite3");
    ASSERT_GT(bytes.size(), 40'000u);
    // With 4096-byte pages, 20,480 is where the sixth page starts. Its first 8 bytes stay intact
    // and the next 192 are overwritten, so two-byte cell offsets there become 0x7f7f, or 32,639,
    // far outside the page.
    for (std::size_t i = 20'480 + 8; i < 20'480 + 200; ++i) bytes[i] = '\x7f';
    write_file(previous() / "workspace.sqlite3", bytes);
    expect_failure_leaves_everything("Migrated workspace database failed integrity check; original preserved");
}

TEST_F(BrandMigration, PathsOfTheWrongKindAreRefused) {
    fs::create_directories(home.path() / "real");
    fs::create_directory_symlink(home.path() / "real", previous());
    auto linked = migrate();
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), "Previous app data is not a regular directory; preserved");

    // The previous path is still a symlink at this point, so getting this message shows that the
    // data path is judged first.
    write_file(data_dir(), "a file");
    auto file = migrate();
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Veltrane data path is not a regular directory; preserved");

    // The last component of the data path has to equal the bundle name passed beside it.
    auto renamed = migrate_previous_brand_data(home.path() / "other.name", kBundle, kPrevious);
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error(), "Unexpected Veltrane data directory; migration was not attempted");
    // A bare name passes the name comparison but has an empty parent path.
    auto parentless = migrate_previous_brand_data(kBundle, kBundle, kPrevious);
    ASSERT_FALSE(parentless);
    EXPECT_EQ(parentless.error(), "Veltrane data directory has no parent");
}

TEST_F(BrandMigration, PublishingNeverReplacesADataDirectoryThatAppearedMeanwhile) {
    make_previous();
    const auto staging = home.path() / ".staging";
    fs::create_directory(staging);
    // Calling the publishing step directly with the data directory already there reproduces one
    // that appears after the first existence check.
    fs::create_directory(data_dir());
    write_file(data_dir() / "theirs", "keep");
    auto result = stage_and_publish_migration(previous(), staging, data_dir());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Cannot publish migrated app data without replacing existing data: File exists (os error 17)");
    // Finding only "theirs" shows that nothing migrated was merged into the existing directory.
    EXPECT_EQ(names_in(data_dir()), std::vector<std::string>{"theirs"});
}

}  // namespace
}  // namespace veltrane::storage
