/*
 * Checks the low-level file routines: whole-file reads and writes, opening a path step by step
 * below a root, and replacing a file in one go. The central test plants links, pipes and sockets
 * at different depths and expects the open to be refused with the kind of obstacle and the exact
 * place. Files outside the root serve as witnesses, because their content or absence shows whether
 * an open went through a link. Links and pipes are made with direct system calls.
 */
#include "core/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/data_files.hpp"
#include "core/unique_fd.hpp"
#include "support/test_support.hpp"

namespace veltrane::core {
namespace {

using testing::TempDir;

TEST(ReadWholeFile, ReadsWhatWriteAllWroteAndSaysWhyItCannot) {
    TempDir temp;
    const auto path = temp.path() / "data";
    const std::string content(200000, 'x');  // more than one read's buffer
    {
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(file);
        ASSERT_TRUE(write_all(file.get(), content));
        // The sync and the end of the block come before the read, which opens the path anew and
        // doesn't share this descriptor's offset.
        ASSERT_TRUE(sync_file(file.get()));
    }
    EXPECT_EQ(read_whole_file(path), content);
    EXPECT_EQ(read_whole_file(temp.path() / "absent").error().error, ENOENT);

    const auto link = temp.path() / "link";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // A link as the last component is followed by default; FinalLink::refuse turns the same path
    // into a symbolic_link failure.
    EXPECT_EQ(read_whole_file(link), content);
    EXPECT_EQ(read_whole_file(link, FinalLink::refuse).error().kind, OpenFailure::Kind::symbolic_link);
}

// What a hostile hand may plant where a data file or directory belongs.
enum class Planted { nothing, link_to_outside, dangling_link, named_pipe, socket };

// Puts one obstacle at the given place. The ASSERT macros need a void function and leave only this
// one, so after a failure here the calling test still goes on.
void plant(Planted what, const std::filesystem::path& at, const std::filesystem::path& outside) {
    std::filesystem::create_directories(at.parent_path());
    switch (what) {
        case Planted::nothing: return;
        case Planted::link_to_outside: ASSERT_EQ(::symlink(outside.c_str(), at.c_str()), 0); return;
        // Nothing creates "gone" beforehand, so its existence afterwards would prove that an open
        // followed the link and created its target.
        case Planted::dangling_link: ASSERT_EQ(::symlink((outside / "gone").c_str(), at.c_str()), 0); return;
        case Planted::named_pipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); return;
        // bind makes the socket's entry in the file system, and that entry stays when the
        // descriptor closes at the end of this block.
        case Planted::socket: {
            UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path is a small fixed array. The strict comparison leaves room for the
            // terminating NUL, which the strcpy below also writes.
            ASSERT_LT(at.native().size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, at.c_str());
            ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            return;
        }
    }
}

TEST(OpenBeneath, RefusesLinksAndSpecialFilesAtEveryStepWithoutWaitingOrWritingOutside) {
    struct Case {
        Planted what;
        const char* where;  // relative to the root; the file opened is always a/b/f
        OpenFailure::Kind refusal;
        const char* refused_at;
    };
    // In the last two rows a parent directory is the link. With a/b linked to the outside
    // directory, following it would reach outside/f, an existing file, so only a check at each
    // step refuses it.
    const Case cases[] = {
        {Planted::link_to_outside, "a/b/f", OpenFailure::Kind::symbolic_link, "a/b/f"},
        {Planted::dangling_link, "a/b/f", OpenFailure::Kind::symbolic_link, "a/b/f"},
        {Planted::named_pipe, "a/b/f", OpenFailure::Kind::special_file, "a/b/f"},
        {Planted::socket, "a/b/f", OpenFailure::Kind::special_file, "a/b/f"},
        {Planted::link_to_outside, "a", OpenFailure::Kind::symbolic_link, "a"},
        {Planted::link_to_outside, "a/b", OpenFailure::Kind::symbolic_link, "a/b"},
    };
    // Three access modes times six cases give 18 rounds, each in its own temporary directory so
    // that no round sees another's leftovers.
    for (const auto access : {FileAccess::read, FileAccess::append, FileAccess::truncate}) {
        for (const auto& c : cases) {
            TempDir temp;
            const auto root = temp.path() / "root";
            const auto outside = temp.path() / "outside";
            std::filesystem::create_directories(root / "a" / "b");
            std::filesystem::create_directories(outside);
            testing::write_file(outside / "f", "kept");
            // Frees the name for the obstacle. For "a" this removes the whole tree, and for
            // "a/b/f" there is nothing to remove, which is no error.
            std::filesystem::remove_all(root / c.where);
            // A link in the file's own place points at the outside file, so a followed truncate or
            // append would hit real content. A link in a directory's place points at the outside
            // directory.
            plant(c.what, root / c.where, c.what == Planted::link_to_outside && std::string(c.where) == "a/b/f"
                                                ? outside / "f"
                                                : outside);
            const auto opened = open_file_beneath(root, "a/b/f", access);
            ASSERT_FALSE(opened) << c.where << " " << static_cast<int>(c.what);
            EXPECT_EQ(opened.error().kind, c.refusal) << c.where;
            // The failure names the step that was refused and not the full path: for a link at "a"
            // it is root/a, although a/b/f was asked for.
            EXPECT_EQ(opened.error().at, root / c.refused_at);
            // Opening with truncate would empty this file even without a write, so the content
            // check covers that mode too.
            EXPECT_EQ(testing::read_file(outside / "f"), "kept");
            EXPECT_FALSE(std::filesystem::exists(outside / "gone"));
        }
    }
}

TEST(OpenBeneath, OpensRegularFilesAndDirectoriesAndFollowsTheRootItself) {
    TempDir temp;
    std::filesystem::create_directories(temp.path() / "real");
    const auto root = temp.path() / "root";
    // Only the root may be a link here; the components below it are held to the rules of the test
    // above.
    ASSERT_EQ(::symlink((temp.path() / "real").c_str(), root.c_str()), 0);  // a data directory may live behind a link

    ASSERT_TRUE(open_directory_beneath(root, "a/b", true));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "real" / "a" / "b"));
    {
        auto file = open_file_beneath(root, "a/b/f", FileAccess::append);
        ASSERT_TRUE(file);
        ASSERT_TRUE(write_all(file->get(), "line\n"));
    }
    // Append created the missing file, and this second open reads it from the start through its
    // own descriptor.
    auto read = open_file_beneath(root, "a/b/f", FileAccess::read);
    ASSERT_TRUE(read);
    EXPECT_EQ(read_all(read->get()), "line\n");
    EXPECT_TRUE(open_file_beneath(root, "a/b/missing", FileAccess::read).error().is_missing());
    // Append makes a missing file but not a missing directory, so a caller has to create the
    // parents first.
    EXPECT_TRUE(open_file_beneath(root, "a/missing/f", FileAccess::append).error().is_missing());
    // The expected error is EINVAL and not ENOENT: a path with ".." is refused as such, not looked
    // up and found missing.
    EXPECT_EQ(open_file_beneath(root, "../f", FileAccess::read).error().error, EINVAL);

    // A pipe that another process holds open for writing is refused just the same.
    ASSERT_EQ(::mkfifo((root / "a" / "pipe").c_str(), 0600), 0);
    // On Linux, opening a pipe with O_RDWR returns at once and holds both ends. Later opens would
    // then succeed without waiting, so the refusals below must come from the file's type.
    UniqueFd writer(::open((root / "a" / "pipe").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer);
    EXPECT_EQ(open_file_beneath(root, "a/pipe", FileAccess::read).error().kind, OpenFailure::Kind::special_file);
    EXPECT_EQ(open_file_beneath(root, "a/pipe", FileAccess::append).error().kind, OpenFailure::Kind::special_file);
}

TEST(ReplaceDataFile, LeavesOnlyTheNewPrivateFile) {
    TempDir temp;
    const auto path = temp.path() / "record.json";
    ASSERT_TRUE(replace_data_file(path, "old"));
    // The second call meets an existing file, so this covers replacing as well as creating.
    ASSERT_TRUE(replace_data_file(path, "new"));
    EXPECT_EQ(read_whole_file(path), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    int entries = 0;
    // Counting the entries catches a leftover under whatever name it might have.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp.path())) ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left behind

    // The parent directory is not created on demand, so the call reports a failure.
    EXPECT_FALSE(replace_data_file(temp.path() / "missing" / "record.json", "x"));
}

TEST(TracePath, OneFilePerMemberInItsRunsDirectory) {
    EXPECT_EQ(trace_path("/data", "task-1", "run_2", "member3"), "/data/traces/task-1/run_2/member3.jsonl");
}

}  // namespace
}  // namespace veltrane::core
