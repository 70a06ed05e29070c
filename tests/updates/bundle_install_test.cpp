// Replacing the bundle from a package: a good one swaps in whole, also
// where the file system cannot exchange two names; every hostile or broken
// one, and an install the lifecycle gate refuses, leaves the old bundle
// byte-identical with no staging folder behind; and an install killed at
// any moment leaves the old bundle or the new one, never a mix.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.hpp"
#include "core/file_io.hpp"
#include "runtime/lifecycle_change.hpp"
#include "support/test_support.hpp"
#include "updates/bundle_install.hpp"
#include "updates/install_update.hpp"

namespace veltrane::testing {
namespace {

namespace fs = std::filesystem;

// One archive member for tar_gz(). A type of 0 stands for a hard link, which tar has no file type
// for; `content` is then the path of the member it links to.
struct Entry {
    std::string name;
    mode_t type = AE_IFREG;
    std::string content;  // the link target for links
    mode_t mode = 0644;
};

// A .tar.gz of `entries`, written with libarchive as a hostile packer could.
std::string tar_gz(const std::vector<Entry>& entries) {
    // The archive goes into a buffer of fixed size, so it must be large enough beforehand. Data
    // that does not compress can grow a little, hence the extra eighth: 2 MiB of content gets 1 +
    // 2 + 0.25 = 3.25 MiB.
    std::size_t room = 1 << 20;
    for (const Entry& e : entries) room += e.content.size() + e.content.size() / 8;
    std::string out(room, '\0');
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
        // A hard link is written as a regular file with a link target. The size and data steps
        // below test e.type, which is still 0, so it carries no content.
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
    // Closing flushes the last compressed bytes and brings `used` up to date, so the buffer is cut
    // to size only afterwards.
    archive_write_close(writer);
    archive_write_free(writer);
    out.resize(used);
    return out;
}

// The package as a download leaves it: in a file, read by offset.
updates::UpdatePackage package_file(const std::string& bytes) {
    // An in-memory file needs no path and no cleanup: it goes when the last owner of the package
    // drops the descriptor. A failed or short write gives a null package.
    core::UniqueFd file(::memfd_create("package", MFD_CLOEXEC));
    if (!file || ::write(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return nullptr;
    return std::make_shared<const updates::PackageFile>(updates::PackageFile{std::move(file), bytes.size()});
}

// The smallest package that installs. The version stands in both the script and bundle.json, so a
// test can tell from either file which bundle is in place. The limit cases below rely on there
// being five entries.
std::vector<Entry> bundle_entries(const std::string& version) {
    return {{"Veltrane/", AE_IFDIR, "", 0755},
            {"Veltrane/bin/", AE_IFDIR, "", 0755},
            {"Veltrane/bin/veltrane", AE_IFREG, "#!/bin/sh\necho " + version + "\n", 0755},
            {"Veltrane/bin/current", AE_IFLNK, "veltrane"},
            {"Veltrane/bundle.json", AE_IFREG, R"({"identifier":"dev.veltrane.app","version":")" + version + "\"}"}};
}

// Every path below `dir` with its type, mode and content.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Keys are relative to `dir`, and times and owners are left out, so the same package installed
    // in two places gives equal maps. lstat() describes a link itself, not its target. A regular
    // file of mode 0644 holding "old" becomes "33188:old", as 33188 is octal 0100644.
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

#if defined(__x86_64__)
// The filter below compares this with the architecture of each system call, because call numbers
// differ between architectures.
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
// No filter is written for other architectures; 0 makes the test that needs one skip itself.
constexpr std::uint32_t kAuditArch = 0;
#endif

// From here on, this process's renameat2 with RENAME_EXCHANGE fails with
// EINVAL, as on a file system that cannot exchange two names.
bool refuse_rename_exchange() {
    // Jump operands count the instructions to skip. A matching architecture skips the first ALLOW,
    // and a matching call number skips the second, so other calls leave early. If the exchange bit
    // is set, JSET skips nothing and reaches the EINVAL answer; if not, it skips one and reaches
    // the last ALLOW. The architecture comes first, since the number means nothing without it.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),  // the flags' low word
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // An unprivileged process may install a filter only after giving up new privileges, so the
    // order matters. Neither step can be undone, which is why the caller runs this in a forked
    // child.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs `body` in a forked child and answers what it answered.
std::string run_in_child(const std::function<std::string()>& body) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return "no pipe";
    // The child leaves through _exit(), so no destructor of the test runs there; a normal exit
    // from the test body would let its copy of TempDir delete the directory the parent still uses.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        const std::string answer = body();
        (void)!::write(pipe_ends[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    // The parent's writing end is closed by now, otherwise this read would never see the end.
    // Reading comes before waitpid(): a child whose answer fills the pipe could not exit until
    // someone reads it.
    const auto answer = core::read_all(pipe_ends[0]);
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives this fixed text, even if part of its answer arrived.
    return WIFEXITED(status) && answer ? *answer : "the child died";
}

// Gives each test an installed 0.7.2 bundle in a directory of its own. Staging folders and
// moved-aside bundles would appear beside the bundle, so the tests look at the parent directory
// too.
class BundleInstallTest : public ::testing::Test {
protected:
    BundleInstallTest() {
        fs::create_directories(bundle / "bin");
        write_file(bundle / "bin" / "veltrane", "old");
        write_file(bundle / "bundle.json", R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    }
    // The directory order is unspecified, so the result is compared as a whole only where a single
    // name is expected.
    std::vector<std::string> parent_entries() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(dir.path())) names.push_back(item.path().filename().string());
        return names;
    }

    // Must stay declared before `bundle`, whose initializer uses it: members are built in the
    // order of declaration.
    TempDir dir;
    fs::path bundle = dir.path() / "Veltrane";
};

TEST_F(BundleInstallTest, SwapsInTheNewBundleWhole) {
    // Both a file and a filled folder with the staging prefix are planted; the last check of this
    // test shows that a successful install removes them.
    write_file(dir.path() / ".Veltrane.update-stale1", "");  // left by an install cut short
    fs::create_directories(dir.path() / ".Veltrane.update-stale2" / "Veltrane");
    ASSERT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane"), bundle);
    const auto installed = updates::install_bundle_package(bundle, tar_gz(bundle_entries("0.7.3")), "0.7.3");
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(bundle / "bundle.json"), R"({"identifier":"dev.veltrane.app","version":"0.7.3"})");
    // Read through the link, so this shows both that the link was unpacked and that it leads to
    // the new script.
    EXPECT_EQ(read_file(bundle / "bin" / "current"), "#!/bin/sh\necho 0.7.3\n");
    EXPECT_EQ(fs::status(bundle / "bin" / "veltrane").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(parent_entries(), std::vector<std::string>{"Veltrane"});
}

TEST_F(BundleInstallTest, RefusesHostilePackagesAndKeepsTheOldBundle) {
    const std::string unsafe = "The update package holds an unsafe entry: ";
    // Adds one entry to a package that would otherwise install, so that the entry alone is the
    // reason for the refusal.
    auto with = [](Entry extra) {
        auto entries = bundle_entries("0.7.3");
        entries.push_back(std::move(extra));
        return entries;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::string error;
        // Bytes first, then entries. The script alone has 21 bytes, over the limit of 16 in one
        // case, and the five bundle entries exceed the limit of 4 in the other. The remaining
        // cases keep the defaults.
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
             // The second entry would land in Veltrane/bin, still inside the bundle, and is
             // refused all the same: nothing may be written through a link.
             entries.push_back({"Veltrane/lib", AE_IFLNK, "bin"});
             entries.push_back({"Veltrane/lib/extra", AE_IFREG, "x"});
             return entries;
         }(),
         unsafe + "Veltrane/lib/extra"},
        {"hard link", with({"Veltrane/bin/again", 0, "Veltrane/bin/veltrane"}), unsafe + "Veltrane/bin/again"},
        // The link stepped through comes after the link that steps through it.
        {"a link through a later link",
         [] {
             auto entries = bundle_entries("0.7.3");
             entries.push_back({"Veltrane/bin/up", AE_IFLNK, "here/../.."});  // as text: the bundle folder
             // With this link in place "here" is bin itself, so in "here/../.." the first step up
             // reaches Veltrane and the second the folder above it.
             entries.push_back({"Veltrane/bin/here", AE_IFLNK, "."});
             return entries;
         }(),
         unsafe + "Veltrane/bin/up"},
        // Each link's text alone stays inside; followed through the ones before it, the last reaches /etc/passwd.
        {"chained links",
         [] {
             auto entries = bundle_entries("0.7.3");
             entries.push_back({"Veltrane/l0", AE_IFLNK, "."});
             // Once followed, l0 is Veltrane, l1 the folder above it, l2 the one above that, and
             // so on. Going up from the root stays at the root, so eleven steps reach it from a
             // bundle at most that deep. The refusal already comes at l1, the first link that
             // steps up through another.
             for (int n = 1; n <= 11; ++n) {
                 entries.push_back({"Veltrane/l" + std::to_string(n), AE_IFLNK, "l" + std::to_string(n - 1) + "/.."});
             }
             entries.push_back({"Veltrane/bin/passwd", AE_IFLNK, "../l11/etc/passwd"});
             return entries;
         }(),
         unsafe + "Veltrane/l1"},
        {"device", with({"Veltrane/bin/tty", AE_IFCHR, ""}), unsafe + "Veltrane/bin/tty"},
        {"fifo", with({"Veltrane/bin/pipe", AE_IFIFO, ""}), unsafe + "Veltrane/bin/pipe"},
        {"twice", with({"Veltrane/bin/veltrane", AE_IFREG, "again"}), unsafe + "Veltrane/bin/veltrane"},
        {"two folders", with({"Other/x", AE_IFREG, "x"}), "The update package holds more than one folder"},
        {"too large", bundle_entries("0.7.3"), "The update package is larger than allowed once unpacked", {16, 100}},
        {"too many entries", bundle_entries("0.7.3"), "The update package holds too many entries", {1 << 20, 4}},
        {"another version", bundle_entries("0.7.4"), "The update package is not version 0.7.3"},
        {"not a bundle", {{"Veltrane/bin/veltrane", AE_IFREG, "x"}}, "The update package is not a Veltrane bundle"},
    };
    // Taken of the parent directory, not just the bundle, so that a staging folder left behind or
    // a file that escaped beside the bundle also shows. The cases share this one state, so each
    // must leave it as it was.
    const auto before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto installed = updates::install_bundle_package(bundle, tar_gz(c.entries), "0.7.3", c.limits);
        // Stops the test here on an unexpected success, because error() may be read only when
        // there is no value.
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), c.error);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    const auto garbage = updates::install_bundle_package(bundle, "not a tar", "0.7.3");
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().starts_with("The update package is not a readable .tar.gz: ")) << garbage.error();
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(BundleInstallTest, KeepsLinksThatEndInOtherLinksInside) {
    // Reading lib/tool follows four links: tool to bin/early, early to latest, latest to current,
    // and current to the script. The first climbs out of lib but not out of the bundle, and
    // `early` names a link that is not yet unpacked.
    auto entries = bundle_entries("0.7.3");
    entries.push_back({"Veltrane/bin/early", AE_IFLNK, "latest"});  // before the link it names
    entries.push_back({"Veltrane/bin/latest", AE_IFLNK, "./current"});
    entries.push_back({"Veltrane/lib/", AE_IFDIR, "", 0755});
    entries.push_back({"Veltrane/lib/tool", AE_IFLNK, "../bin/early"});
    const auto installed = updates::install_bundle_package(bundle, tar_gz(entries), "0.7.3");
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(bundle / "lib" / "tool"), "#!/bin/sh\necho 0.7.3\n");
}

TEST_F(BundleInstallTest, DropsSetuidBitsAndOwners) {
    auto entries = bundle_entries("0.7.3");
    entries.push_back({"Veltrane/bin/helper", AE_IFREG, "x", 06755});
    ASSERT_TRUE(updates::install_bundle_package(bundle, tar_gz(entries), "0.7.3"));
    struct stat info {};
    ASSERT_EQ(::stat((bundle / "bin" / "helper").c_str(), &info), 0);
    // The mask keeps the setuid and setgid bits visible, so 06755 from the package would fail
    // here; only 0755 may remain.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(BundleInstallTest, MovesAsideAndInWhereNamesCannotBeExchanged) {
    if (kAuditArch == 0) GTEST_SKIP() << "no system call filter written for this architecture";
    const std::string package = tar_gz(bundle_entries("0.7.3"));
    const std::string answer = run_in_child([&] {
        if (!refuse_rename_exchange()) return std::string("cannot install the system call filter");
        // Proves that the filter works before relying on it. For two missing names the kernel
        // would ordinarily answer ENOENT, so EINVAL points to the filter.
        if (::syscall(SYS_renameat2, AT_FDCWD, "/a", AT_FDCWD, "/b", RENAME_EXCHANGE) == 0 || errno != EINVAL) {
            return std::string("the exchange is still allowed");
        }
        const auto installed = updates::install_bundle_package(bundle, package, "0.7.3");
        return installed ? std::string("installed") : installed.error();
    });
    // The filter ended with the child, but the files it installed are on the shared file system,
    // so the parent can check them.
    ASSERT_EQ(answer, "installed");
    EXPECT_EQ(read_file(bundle / "bundle.json"), R"({"identifier":"dev.veltrane.app","version":"0.7.3"})");
    EXPECT_EQ(read_file(bundle / "bin" / "veltrane"), "#!/bin/sh\necho 0.7.3\n");
    EXPECT_EQ(parent_entries(), std::vector<std::string>{"Veltrane"});  // neither staging nor the old bundle
}

TEST_F(BundleInstallTest, TheGateHeldByALaunchRefusesTheInstallUntilItIsFree) {
    runtime::RuntimeManager runtime;
    updates::InstallJob job{{}, package_file(tar_gz(bundle_entries("0.7.3"))), bundle};
    job.update.version = "0.7.3";
    const auto before = snapshot(dir.path());
    {
        // Holding the entry in a block frees the gate at the closing brace, before the second
        // attempt.
        auto launch = runtime.lifecycle->try_enter(runtime::LifecycleGate::Holder::launch);
        ASSERT_TRUE(launch);
        const auto refused = updates::install_update_gate(job, runtime);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), runtime::kLifecycleGateTaken);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    // The same job is used again, so a refused attempt must leave its package usable.
    const auto installed = updates::install_update_gate(job, runtime);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_file(bundle / "bundle.json"), R"({"identifier":"dev.veltrane.app","version":"0.7.3"})");
    EXPECT_TRUE(runtime.lifecycle->try_enter(runtime::LifecycleGate::Holder::launch));  // the install let it go
}

TEST_F(BundleInstallTest, AnInstallKilledAtAnyMomentLeavesAWholeBundle) {
    // Seeded afresh on each run, so the kills land at other moments every time.
    std::mt19937 random(std::random_device{}());
    // Two MiB that do not compress, so that the unpacking, the flushes and
    // the swap each take a while for a kill to land in.
    const auto package_of = [&random](const std::string& version) {
        std::string filler(2 << 20, '\0');
        for (char& c : filler) c = static_cast<char>(random());
        auto entries = bundle_entries(version);
        entries.push_back({"Veltrane/bin/library", AE_IFREG, std::move(filler)});
        return tar_gz(entries);
    };
    // Each package is built once and kept: its filler is random, so a rebuilt one would not match
    // the snapshots taken below. Two versions let each round install something other than what is
    // in place.
    const std::map<std::string, std::string> packages = {{"0.7.3", package_of("0.7.3")}, {"0.7.4", package_of("0.7.4")}};
    // Every whole bundle: the old one, and each package installed undisturbed elsewhere.
    std::vector<std::map<std::string, std::string>> whole = {snapshot(bundle)};
    auto longest = std::chrono::steady_clock::duration::zero();
    for (const auto& [version, package] : packages) {
        TempDir elsewhere;
        const fs::path other = elsewhere.path() / "Veltrane";
        // An empty folder is enough as the old bundle, since the install replaces it whole.
        fs::create_directories(other);
        const auto start = std::chrono::steady_clock::now();  // in a child too, to time what is killed below
        ASSERT_EQ(run_in_child([&] {
                      const auto installed = updates::install_bundle_package(other, package, version);
                      return installed ? std::string() : installed.error();
                  }),
                  "");
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        whole.push_back(snapshot(other));
    }
    // Asks the disk, because a killed install may or may not have taken effect. 0.7.2 is followed
    // by 0.7.3, then 0.7.4 and 0.7.3 take turns.
    const auto next_version = [this] {
        return read_file(bundle / "bundle.json").find("0.7.3") != std::string::npos ? "0.7.4" : "0.7.3";
    };
    // Reaches past the slower measured install, so kills fall before, during and after the work:
    // 40 ms gives 50 + 1 = 51 ms. The added millisecond keeps the range from being empty.
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(longest * 5 / 4) + std::chrono::milliseconds(1);
    std::uniform_int_distribution<std::int64_t> moment(0, span.count());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string version = next_version();
        const pid_t child = ::fork();
        if (child == 0) {
            (void)updates::install_bundle_package(bundle, packages.at(version), version);
            ::_exit(0);
        }
        // The child may have finished during the sleep. It is not reaped until waitpid(), so its
        // pid cannot have passed to another process and the kill does no harm.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_TRUE(fs::is_directory(bundle));
        // Whole snapshots are compared, so a bundle with files of two versions, or with one
        // missing or cut short, matches none of them.
        EXPECT_NE(std::ranges::find(whole, snapshot(bundle)), whole.end());
        // A killed install cannot clean up, so staging names are accepted here, but nothing else.
        for (const std::string& name : parent_entries()) {
            EXPECT_TRUE(name == "Veltrane" || name.starts_with(".Veltrane.update-")) << name;
        }
    }
    // The next install clears what the killed ones left behind.
    const std::string version = next_version();
    ASSERT_TRUE(updates::install_bundle_package(bundle, packages.at(version), version));
    // whole[0] is the original bundle; the packages follow in the map's key order, so 0.7.3 is at
    // 1 and 0.7.4 at 2.
    EXPECT_EQ(snapshot(bundle), whole[version == "0.7.3" ? 1 : 2]);
    EXPECT_EQ(parent_entries(), std::vector<std::string>{"Veltrane"});
}

TEST(InstalledBundle, IsABinFolderBesideOurBundleJson) {
    TempDir dir;
    const auto bundle = dir.path() / "Veltrane";
    fs::create_directories(bundle / "bin");
    const std::string refusal = "Install updates from the installed Veltrane bundle.";
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane").error(), refusal);  // no bundle.json
    write_file(dir.path() / "elsewhere.json", R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    // The target would pass as a bundle.json of ours, so the refusal is due to the link itself.
    fs::create_symlink(dir.path() / "elsewhere.json", bundle / "bundle.json");
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane").error(), refusal);  // a link
    // The link must go first: write_file() would follow it and overwrite elsewhere.json instead.
    fs::remove(bundle / "bundle.json");
    write_file(bundle / "bundle.json", R"({"identifier":"dev.other.app","version":"0.7.2"})");
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane").error(), refusal);
    write_file(bundle / "bundle.json", R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    // The bundle.json is valid by now, so only the spelling of the folder name is left to refuse.
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "Bin" / "veltrane").error(), refusal);
    EXPECT_EQ(updates::installed_bundle_dir(bundle / "bin" / "veltrane"), bundle);
}

}  // namespace
}  // namespace veltrane::testing
