// Replacing the bundle from a package: a good one swaps in whole, and every
// hostile or broken one leaves the old bundle byte-identical with no
// staging folder behind.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "updates/bundle_install.hpp"

namespace veltrane::testing {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    mode_t type = AE_IFREG;
    std::string content;  // the link target for links
    mode_t mode = 0644;
};

// A .tar.gz of `entries`, written with libarchive as a hostile packer could.
std::string tar_gz(const std::vector<Entry>& entries) {
    std::string out(1 << 20, '\0');
    std::size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_memory(writer, out.data(), out.size(), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.mode);
        if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.content.c_str());
        if (e.type == 0) {  // a hard link
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.c_str());
        }
        if (e.type == AE_IFREG) archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, 0x0103);
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG) archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    out.resize(used);
    return out;
}

std::vector<Entry> bundle_entries(const std::string& version) {
    return {{"Veltrane/", AE_IFDIR, "", 0755},
            {"Veltrane/bin/", AE_IFDIR, "", 0755},
            {"Veltrane/bin/veltrane", AE_IFREG, "#!/bin/sh\necho " + version + "\n", 0755},
            {"Veltrane/bin/current", AE_IFLNK, "veltrane"},
            {"Veltrane/bundle.json", AE_IFREG, R"({"identifier":"dev.veltrane.app","version":")" + version + "\"}"}};
}

// Every path below `dir` with its type, mode and content.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> seen;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        struct stat info {};
        ::lstat(item.path().c_str(), &info);
        std::string what = std::to_string(info.st_mode);
        if (S_ISREG(info.st_mode)) what += ":" + read_file(item.path());
        if (S_ISLNK(info.st_mode)) what += ":" + fs::read_symlink(item.path()).string();
        seen[fs::relative(item.path(), dir).string()] = what;
    }
    return seen;
}

class BundleInstallTest : public ::testing::Test {
protected:
    BundleInstallTest() {
        fs::create_directories(bundle / "bin");
        write_file(bundle / "bin" / "veltrane", "old");
        write_file(bundle / "bundle.json", R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    }
    std::vector<std::string> parent_entries() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(dir.path())) names.push_back(item.path().filename().string());
        return names;
    }

    TempDir dir;
    fs::path bundle = dir.path() / "Veltrane";
};

TEST_F(BundleInstallTest, SwapsInTheNewBundleWhole) {
    write_file(dir.path() / ".Veltrane.update-stale1", "");  // left by an install cut short
    fs::create_directories(dir.path() / ".Veltrane.update-stale2" / "Veltrane");
    ASSERT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane"), bundle);
    const auto installed = updates::install_bundle_package(bundle, tar_gz(bundle_entries("0.7.3")), "0.7.3");
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(bundle / "bundle.json"), R"({"identifier":"dev.veltrane.app","version":"0.7.3"})");
    EXPECT_EQ(read_file(bundle / "bin" / "current"), "#!/bin/sh\necho 0.7.3\n");
    EXPECT_EQ(fs::status(bundle / "bin" / "veltrane").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(parent_entries(), std::vector<std::string>{"Veltrane"});
}

TEST_F(BundleInstallTest, RefusesHostilePackagesAndKeepsTheOldBundle) {
    const std::string unsafe = "The update package holds an unsafe entry: ";
    auto with = [](Entry extra) {
        auto entries = bundle_entries("0.7.3");
        entries.push_back(std::move(extra));
        return entries;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::string error;
        updates::ExtractLimits limits = {};
    };
    const std::vector<Case> cases = {
        {"climbing name", with({"Veltrane/../escaped", AE_IFREG, "x"}), unsafe + "Veltrane/../escaped"},
        {"absolute name", with({"/tmp/escaped", AE_IFREG, "x"}), unsafe + "/tmp/escaped"},
        {"escaping link", with({"Veltrane/bin/out", AE_IFLNK, "../../elsewhere"}), unsafe + "Veltrane/bin/out"},
        {"absolute link", with({"Veltrane/bin/out", AE_IFLNK, "/etc/passwd"}), unsafe + "Veltrane/bin/out"},
        {"write through a link",
         [] {
             auto entries = bundle_entries("0.7.3");
             entries.push_back({"Veltrane/lib", AE_IFLNK, "bin"});
             entries.push_back({"Veltrane/lib/extra", AE_IFREG, "x"});
             return entries;
         }(),
         unsafe + "Veltrane/lib/extra"},
        {"hard link", with({"Veltrane/bin/again", 0, "Veltrane/bin/veltrane"}), unsafe + "Veltrane/bin/again"},
        {"device", with({"Veltrane/bin/tty", AE_IFCHR, ""}), unsafe + "Veltrane/bin/tty"},
        {"fifo", with({"Veltrane/bin/pipe", AE_IFIFO, ""}), unsafe + "Veltrane/bin/pipe"},
        {"twice", with({"Veltrane/bin/veltrane", AE_IFREG, "again"}), unsafe + "Veltrane/bin/veltrane"},
        {"two folders", with({"Other/x", AE_IFREG, "x"}), "The update package holds more than one folder"},
        {"too large", bundle_entries("0.7.3"), "The update package is larger than allowed once unpacked", {16, 100}},
        {"too many entries", bundle_entries("0.7.3"), "The update package holds too many entries", {1 << 20, 4}},
        {"another version", bundle_entries("0.7.4"), "The update package is not version 0.7.3"},
        {"not a bundle", {{"Veltrane/bin/veltrane", AE_IFREG, "x"}}, "The update package is not a Veltrane bundle"},
    };
    const auto before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto installed = updates::install_bundle_package(bundle, tar_gz(c.entries), "0.7.3", c.limits);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), c.error);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    const auto garbage = updates::install_bundle_package(bundle, "not a tar", "0.7.3");
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().starts_with("The update package is not a readable .tar.gz: ")) << garbage.error();
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(BundleInstallTest, DropsSetuidBitsAndOwners) {
    auto entries = bundle_entries("0.7.3");
    entries.push_back({"Veltrane/bin/helper", AE_IFREG, "x", 06755});
    ASSERT_TRUE(updates::install_bundle_package(bundle, tar_gz(entries), "0.7.3"));
    struct stat info {};
    ASSERT_EQ(::stat((bundle / "bin" / "helper").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST(InstalledBundle, IsABinFolderBesideOurBundleJson) {
    TempDir dir;
    const auto bundle = dir.path() / "Veltrane";
    fs::create_directories(bundle / "bin");
    const std::string refusal = "Install updates from the installed Veltrane bundle.";
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane").error(), refusal);  // no bundle.json
    write_file(dir.path() / "elsewhere.json", R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    fs::create_symlink(dir.path() / "elsewhere.json", bundle / "bundle.json");
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane").error(), refusal);  // a link
    fs::remove(bundle / "bundle.json");
    write_file(bundle / "bundle.json", R"({"identifier":"dev.other.app","version":"0.7.2"})");
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane").error(), refusal);
    write_file(bundle / "bundle.json", R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "Bin" / "veltrane").error(), refusal);
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane"), bundle);
}

}  // namespace
}  // namespace veltrane::testing
