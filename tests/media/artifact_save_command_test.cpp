// save_artifact through the test build of veltrane-cmd, whose save dialog
// answers as the test scripts it and records what it was asked: the size
// limit before any dialog, the suggested names, every refusal, replacing a
// file whole, and a full disk that must leave the old file as it was.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::TempDir;

// Drives save_artifact by running the program on request lines and comparing its JSON answers with
// these messages and with what is left on disk. The fixture hands over a table from suggested name
// to dialog answer, and the dialog writes its questions to a log that asked() reads back, so a
// test can tell a refusal made before the dialog from one made after it. The strace test sets up
// its own environment and program, and the last test runs without a scripted dialog.
const std::string kSaveTooLarge = "The document exceeds the 2 MB save limit.";
const std::string kNotLocal = "The save destination is not a local path.";
const std::string kSaveNotRegular = "Choose a regular file as the save destination.";
const std::string kSaveFailed = "Failed to save the file.";

std::string save_request(int id, const std::string& name, const std::string& content) {
    return core::write_json_compact({{"id", id}, {"cmd", "save_artifact"}, {"args", {{"name", name}, {"content", content}}}});
}

// The directory iterator gives no fixed order, so the names are sorted before they are compared.
// Listing the whole folder also exposes a leftover temporary file as an extra name.
std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

class SaveArtifact : public ::testing::Test {
protected:
    // The member initializers have run by the time this body does, so the path in out is already
    // set.
    SaveArtifact() { fs::create_directories(out); }

    // Runs the test build with `answers` (suggested name to answer).
    testing::CmdResult run(const std::vector<std::string>& requests, const Json& answers) {
        return testing::run_cmd(requests,
                                {{"XDG_DATA_HOME", (dir.path() / "data").string()},
                                 {"VELTRANE_TEST_SAVE_ANSWERS", answers.dump()},
                                 {"VELTRANE_TEST_SAVE_LOG", log.string()}},
                                VELTRANE_CMD_TESTING_PATH);
    }
    // The suggested names the dialog was shown, sorted; each with the title.
    std::vector<std::string> asked() const {
        std::vector<std::string> names;
        // A missing log means that no dialog was opened and gives an empty list.
        std::istringstream text(fs::exists(log) ? testing::read_file(log) : "");
        for (std::string line; std::getline(text, line);) {
            const Json request = Json::parse(line);
            EXPECT_EQ(request["title"], "Save artifact");
            names.push_back(request["name"].get<std::string>());
        }
        // Sorting frees the comparison from the order in which the dialogs were logged.
        std::ranges::sort(names);
        return names;
    }
    Json path_answer(const std::string& name) const { return {{"path", (out / name).string()}}; }

    TempDir dir;
    // Members are initialized in the order they are declared, so dir has to stay above the two
    // paths built from it.
    fs::path out = dir.path() / "out";
    fs::path log = dir.path() / "dialog.log";
};

TEST_F(SaveArtifact, TheLimitCountsBytesAndComesBeforeTheDialog) {
    std::string at_limit;
    // 1,048,576 characters of two bytes make 2,097,152 bytes, exactly 2 MiB. A check that counted
    // characters would see half of that and let over.md through, which is one byte too long.
    for (int i = 0; i < 1'048'576; ++i) at_limit += "\xC3\xA9";  // é: two bytes, one character
    const auto result = run({save_request(1, "exact.md", at_limit), save_request(2, "over.md", at_limit + "x")},
                            {{"exact.md", path_answer("exact.md")}, {"over.md", path_answer("over.md")}});
    EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"ok", (out / "exact.md").string()}}));
    EXPECT_EQ(result.answer(2), Json({{"id", 2}, {"err", kSaveTooLarge}}));
    // An answer was scripted for over.md too, so its absence from the log shows that the size
    // check came first.
    EXPECT_EQ(asked(), std::vector<std::string>{"exact.md"});
    EXPECT_EQ(testing::read_file(out / "exact.md"), at_limit);
    EXPECT_EQ(entries_of(out), std::vector<std::string>{"exact.md"});
}

TEST_F(SaveArtifact, SuggestsTheLastComponentAndCancelWritesNothing) {
    // The last component of "notes/reply.md" is reply.md, and "a/." comes down to "a". The empty
    // name, "///" and "a/.." leave no usable name and fall back to document.txt, which is why that
    // name is expected three times below.
    const std::vector<std::string> names = {"notes/reply.md", "", "///", "a/..", "a/."};
    std::vector<std::string> requests;
    for (std::size_t i = 0; i < names.size(); ++i) requests.push_back(save_request(static_cast<int>(i + 1), names[i], "x"));
    const auto result = run(requests, Json::object());  // every dialog cancelled
    for (int id = 1; id <= static_cast<int>(names.size()); ++id) {
        EXPECT_EQ(result.answer(id), Json({{"id", id}, {"ok", nullptr}}));
    }
    EXPECT_EQ(asked(), (std::vector<std::string>{"a", "document.txt", "document.txt", "document.txt", "reply.md"}));
    EXPECT_TRUE(entries_of(out).empty());
}

TEST_F(SaveArtifact, RefusesWhatIsNotALocalRegularFileAndTouchesNothing) {
    testing::write_file(out / "target.txt", "kept");
    // The link leads to a regular file, so a check that followed it would find nothing to refuse.
    // The link itself has to be judged.
    fs::create_symlink(out / "target.txt", out / "link.md");
    // Nothing reads from this pipe, so an ordinary blocking open for writing would hang the save.
    ASSERT_EQ(::mkfifo((out / "pipe.md").c_str(), 0600), 0);
    fs::create_directory(out / "folder.md");
    const auto result = run({save_request(1, "remote.md", "x"), save_request(2, "link.md", "x"),
                             save_request(3, "pipe.md", "x"), save_request(4, "folder.md", "x")},
                            {{"remote.md", {{"uri", "sftp://host/remote.md"}}},
                             {"link.md", path_answer("link.md")},
                             {"pipe.md", path_answer("pipe.md")},
                             {"folder.md", path_answer("folder.md")}});
    EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"err", kNotLocal}}));
    for (int id = 2; id <= 4; ++id) EXPECT_EQ(result.answer(id), Json({{"id", id}, {"err", kSaveNotRegular}}));
    EXPECT_EQ(testing::read_file(out / "target.txt"), "kept");
    EXPECT_TRUE(fs::is_symlink(out / "link.md"));
    EXPECT_EQ(entries_of(out), (std::vector<std::string>{"folder.md", "link.md", "pipe.md", "target.txt"}));
}

TEST_F(SaveArtifact, ReplacesAWholeFileAndKeepsItsPermissions) {
    // The old content is far longer than "new", so writing over it in place without truncating
    // would leave a tail of "o" behind.
    testing::write_file(out / "old.md", std::string(10'000, 'o'));
    // These bits are 0640, which differs from the 0644 a new file gets under the common mask 022,
    // so kept permissions can be told from fresh ones.
    fs::permissions(out / "old.md", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto result = run({save_request(1, "old.md", "new"), save_request(2, "fresh.md", "fresh")},
                            {{"old.md", path_answer("old.md")}, {"fresh.md", path_answer("fresh.md")}});
    EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"ok", (out / "old.md").string()}}));
    EXPECT_EQ(testing::read_file(out / "old.md"), "new");
    struct stat status {};
    ASSERT_EQ(::stat((out / "old.md").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // A new file: 0666 narrowed by the runner's file-creation mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(::stat((out / "fresh.md").c_str(), &status), 0);
    // The mask can only be read by setting it, hence the change to 0 and straight back. With mask
    // 022 the expected mode is 0644.
    EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(entries_of(out), (std::vector<std::string>{"fresh.md", "old.md"}));
}

// A full disk: the old content stays whole and no temporary file remains.
TEST_F(SaveArtifact, AFullDiskLeavesTheOldFileIntact) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; run as root (as CI does) for this check";
    const fs::path small = dir.path() / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    // 20,000 bytes fit into the 64 KiB file system, while the 1,000,000 new ones do not. They stay
    // below the 2 MB save limit, so the failure comes from the disk and not from the size check.
    const std::string old(20'000, 'o');
    testing::write_file(small / "keep.md", old);
    const auto result =
        run({save_request(1, "keep.md", std::string(1'000'000, 'n'))}, {{"keep.md", {{"path", (small / "keep.md").string()}}}});
    // The file and the folder are read before the unmount, because afterwards the path no longer
    // leads into the tmpfs.
    const std::string kept = testing::read_file(small / "keep.md");
    const auto left = entries_of(small);
    ::umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"err", kSaveFailed}}));
    EXPECT_EQ(kept, old);
    EXPECT_EQ(left, std::vector<std::string>{"keep.md"});
}

// The durable order, read from the system calls of the saving thread: the
// new file is created exclusively and flushed before it is renamed over the
// destination, and the folder is flushed after the rename.
TEST_F(SaveArtifact, TheDocumentAndItsNameReachTheDiskBeforeTheAnswer) {
    // Tracing a trivial program covers both conditions at once: a missing strace and a forbidden
    // ptrace each give a nonzero status.
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is missing or may not trace here (Debian's strace; ptrace allowed)";
    }
    const fs::path trace = dir.path() / "trace.log";
    const fs::path program = dir.path() / "traced";
    // run_cmd takes the path of a program, so the strace options are wrapped in a script. exec
    // lets strace take over the script's process and its pipes, -f follows the other threads, and
    // -o keeps the trace out of stderr.
    testing::write_file(program, "#!/bin/sh\nexec strace -f -qq -e trace=openat,fsync,rename,renameat,renameat2 -o '" +
                                     trace.string() + "' '" + VELTRANE_CMD_TESTING_PATH + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    const auto result = testing::run_cmd({save_request(1, "reply.md", "durable")},
                                         {{"XDG_DATA_HOME", (dir.path() / "data").string()},
                                          {"VELTRANE_TEST_SAVE_ANSWERS", Json({{"reply.md", path_answer("reply.md")}}).dump()}},
                                         program.string());
    ASSERT_EQ(result.answer(1), Json({{"id", 1}, {"ok", (out / "reply.md").string()}})) << result.stderr_text;

    // Each call of the saving thread with its result, unfinished calls joined to their ends.
    std::vector<std::string> calls;
    std::string thread;
    std::istringstream lines(testing::read_file(trace));
    for (std::string line; std::getline(lines, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        // The first line that names the temporary file tells which thread does the saving. Until
        // then thread is empty and lines are skipped, so calls starts with that line.
        if (thread.empty() && line.find(".veltrane-save-") != std::string::npos) thread = pid;
        if (pid != thread) continue;
        const std::string call = line.substr(line.find_first_not_of(' ', pid.size()));
        // strace splits a call in two when another thread interrupts it. "fsync(7 <unfinished
        // ...>" is stored as "fsync(7", and the tail of "<... fsync resumed>) = 0" is added to it,
        // which gives "fsync(7) = 0".
        if (call.starts_with("<...")) {
            if (!calls.empty()) calls.back() += call.substr(call.find('>') + 1);
        } else {
            calls.push_back(call.substr(0, call.find(" <unfinished")));
        }
    }
    const auto result_of = [](const std::string& call) { return call.substr(call.rfind("= ") + 2); };
    // Gives the index of the first call at or after from that begins with start, or calls.size()
    // when there is none. That value can be passed on as the next from and yields itself again, so
    // a missing step carries through to the last check.
    const auto at = [&](const std::string& start, std::size_t from) {
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (calls[i].starts_with(start)) return i;
        }
        return calls.size();
    };
    const std::size_t created = at("openat(", 0);
    ASSERT_LT(created, calls.size()) << testing::read_file(trace);
    EXPECT_NE(calls[created].find("O_EXCL"), std::string::npos) << calls[created];
    // "openat(" has seven characters, so the text from there to the comma is the descriptor of the
    // folder: "openat(5, ..." gives "5".
    const std::string folder = calls[created].substr(7, calls[created].find(',') - 7);
    const std::string file = result_of(calls[created]);
    // The closing parenthesis in the pattern keeps descriptor 7 from matching 70.
    const std::size_t file_flushed = at("fsync(" + file + ")", created);
    // The prefix matches renameat2 as well as renameat.
    const std::size_t renamed = at("renameat", file_flushed);
    const std::size_t folder_flushed = at("fsync(" + folder + ")", renamed);
    // One comparison covers the whole chain, since each search began where the one before it
    // ended.
    EXPECT_LT(folder_flushed, calls.size()) << testing::read_file(trace);
    EXPECT_EQ(testing::read_file(out / "reply.md"), "durable");
}

// No program path is given, so run_cmd uses its default, and no answers are scripted. The null
// answer is the one a cancelled dialog gives.
TEST(HeadlessSaveDialog, AnswersAsCancelled) {
    TempDir dir;
    const auto result = testing::run_cmd({save_request(1, "a.md", "x")}, {{"XDG_DATA_HOME", dir.path().string()}});
    EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"ok", nullptr}}));
}

}  // namespace
}  // namespace veltrane::media
