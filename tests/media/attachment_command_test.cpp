// read_attachment_image and save_clipboard_file through veltrane-cmd: which
// paths are refused and with which message (a device is never opened, a
// pipe answers at once), the 32 MiB limit at its edge, the extension of a
// link rather than of its target, strict Base64 and the two size limits of
// a paste, and the names and modes of stored files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "media/traced_cmd.hpp"
#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::TempDir;

// Sends previews and pastes to the command program and checks its answers, the stored files and,
// for devices, the system calls it made. preview() and paste() build the request lines, with
// "main" as the window unless a test wants the refusal for another one. Most cases go through the
// fixture's run(), which sends a batch and looks answers up by id; the pipe case uses a live
// session because it needs a time limit. Stored files land under the fixture's own data directory,
// so a test can count them.
const std::string kNotAbsolute = "The image is missing an absolute local path.";
const std::string kNotAnImage = "This path is not an image file.";
const std::string kImageMissing = "The image does not exist or cannot be accessed. It may have been moved or deleted.";
const std::string kImageTooLarge = "The image exceeds the 32 MB preview limit.";
const std::string kInvalidContent = "Clipboard file content is invalid.";

std::string preview(int id, const std::string& path, const std::string& window = "main") {
    return core::write_json_compact(
        {{"id", id}, {"cmd", "read_attachment_image"}, {"window", window}, {"args", {{"path", path}}}});
}

std::string paste(int id, const std::string& name, const std::string& data, const std::string& window = "main") {
    return core::write_json_compact(
        {{"id", id}, {"cmd", "save_clipboard_file"}, {"window", window}, {"args", {{"name", name}, {"data", data}}}});
}

// A sparse file of `size` bytes that starts with the PNG signature.
void sparse_png(const fs::path& path, std::uint64_t size) {
    testing::write_file(path, "\x89PNG\r\n\x1a\n");
    // Growing the file this way adds zeros without writing them, so on a file system with sparse
    // files 32 MiB take up hardly any disk space.
    fs::resize_file(path, size);
}

class AttachmentCommands : public ::testing::Test {
protected:
    std::map<std::string, std::string> env() const { return {{"XDG_DATA_HOME", (dir.path() / "data").string()}}; }
    testing::CmdResult run(const std::vector<std::string>& requests) { return testing::run_cmd(requests, env()); }

    TempDir dir;
};

TEST_F(AttachmentCommands, RefusesWhatIsNoAbsolutePathOrNoRegularFile) {
    fs::create_directories(dir.path() / "folder");
    const std::string missing = (dir.path() / "gone.png").string();
    // "~/a.png" counts as relative, because expanding the tilde is the work of a shell. The folder
    // does exist, so its refusal concerns the type of the entry and not its absence.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", kNotAbsolute},
        {"images/a.png", kNotAbsolute},
        {"~/a.png", kNotAbsolute},
        {(dir.path() / "folder").string(), kNotAnImage},
        {missing, kImageMissing},
    };
    std::vector<std::string> requests;
    for (std::size_t i = 0; i < cases.size(); ++i) requests.push_back(preview(static_cast<int>(i + 1), cases[i].first));
    // The path is missing as well, yet the expected answer speaks of the window, so that check has
    // to win over the one on the file.
    requests.push_back(preview(99, missing, "other"));
    const auto result = run(requests);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(result.answer(static_cast<int>(i + 1)).value("err", Json()), cases[i].second) << cases[i].first;
    }
    EXPECT_EQ(result.answer(99).value("err", Json()), "This window cannot preview local images.");
}

TEST_F(AttachmentCommands, APipeAnswersAtOnceAndADeviceIsNeverOpened) {
    const fs::path fifo = dir.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading normally waits for a writer. The session allows a read with a
    // deadline, so a command stuck there fails the test after ten seconds and does not hang it.
    testing::CmdSession session(env());
    session.send(preview(1, fifo.string()));
    const auto answer = session.read_line(std::chrono::seconds(10));
    ASSERT_TRUE(answer) << "a pipe without a writer held the preview";
    EXPECT_EQ(answer->value("err", Json()), kNotAnImage);
    EXPECT_EQ(session.finish(), 0);

    if (!testing::strace_available()) GTEST_SKIP() << "strace is not installed: the device check needs it";
    // The trace records only the calls that open files, so looking at the type by path leaves no
    // mark in it. A device name in the trace would mean that the device was opened before it was
    // refused.
    const auto traced = testing::run_cmd_traced({preview(1, "/dev/zero"), preview(2, "/dev/tty")}, env(),
                                                "openat,open", dir.path());
    EXPECT_EQ(traced.result.answer(1).value("err", Json()), kNotAnImage);
    EXPECT_EQ(traced.result.answer(2).value("err", Json()), kNotAnImage);
    EXPECT_EQ(traced.trace.find("/dev/zero"), std::string::npos) << traced.trace;
    EXPECT_EQ(traced.trace.find("/dev/tty"), std::string::npos) << traced.trace;
}

TEST_F(AttachmentCommands, PreviewsUpToThirtyTwoMebibytesAndConvertsByTheLinksExtension) {
    const fs::path at_limit = dir.path() / "limit.png", over = dir.path() / "over.png";
    // 32 x 1024 x 1024 is 33,554,432, the last size accepted; the second file is one byte longer.
    // Behind the signature there are only zeros, so the accepted preview also shows that a PNG is
    // passed on without being decoded.
    sparse_png(at_limit, 33'554'432);
    sparse_png(over, 33'554'433);
    // One TIFF is reachable under two names. Asked for as x.tif it is converted, asked for as
    // y.dat it is refused, so the extension comes from the path in the request and not from the
    // link's target.
    testing::write_file(dir.path() / "y.dat", testing::media_fixture("small.tiff"));
    fs::create_symlink(dir.path() / "y.dat", dir.path() / "x.tif");
    // The path is used as written: a ".." step is no refusal.
    const std::string roundabout = (dir.path() / "folder" / ".." / "x.tif").string();
    // The system walks through "folder" to resolve the ".." after it, so the folder has to exist
    // before the request runs.
    fs::create_directories(dir.path() / "folder");

    const auto result = run({preview(1, at_limit.string()), preview(2, over.string()),
                             preview(3, (dir.path() / "x.tif").string()), preview(4, (dir.path() / "y.dat").string()),
                             preview(5, roundabout)});
    const std::string prefix = "data:image/png;base64,";
    const std::string url = result.answer(1).value("ok", std::string());
    // Eight Base64 characters stand for the first six bytes. The last two bytes of the signature
    // share a group with the byte that follows them in the file, so their encoding differs from
    // that of the signature alone.
    EXPECT_TRUE(url.starts_with(prefix + core::base64_encode("\x89PNG\r\n\x1a\n").substr(0, 8)));
    // The padded encoding takes 4 characters for every 3 bytes begun: 11,184,811 groups, or
    // 44,739,244 characters.
    EXPECT_EQ(url.size(), prefix.size() + core::base64_encoded_size(33'554'432));
    EXPECT_EQ(result.answer(2).value("err", Json()), kImageTooLarge);
    for (const int converted : {3, 5}) {
        const std::string png = result.answer(converted).value("ok", std::string());
        ASSERT_TRUE(png.starts_with(prefix)) << result.answer(converted).dump().substr(0, 200);
        EXPECT_EQ(core::base64_decode(png.substr(prefix.size())).value().substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
    EXPECT_EQ(result.answer(4).value("err", Json()), "This file is not a supported image or its contents are damaged.");
}

TEST_F(AttachmentCommands, PastedContentIsStrictBase64WithinTwoLimits) {
    // The short cases break one rule each: wrong length, missing or partial padding, leftover
    // bits, whitespace. In "QR==" the R sets a bit that belongs to no byte, while "QQ==" is a
    // clean "A". The 44,739,244 characters decode to 33,554,433 bytes, one over the limit, and get
    // the longer message. One more character gets the shorter one, although its length is no
    // multiple of four either, so that size check precedes decoding.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"abc", kInvalidContent},
        {"QQ", kInvalidContent},
        {"QQ=", kInvalidContent},
        {"QR==", kInvalidContent},
        {"QUJD\nQUJD", kInvalidContent},
        {"QUJD QUJD", kInvalidContent},
        {std::string(44'739'244, 'A'),
         "Clipboard content exceeds 32 MB. Save it as a file, then copy it from the file manager."},
        {std::string(44'739'245, 'A'), "Clipboard content exceeds 32 MB."},
    };
    std::vector<std::string> requests = {paste(1, "one.bin", "QQ=="), paste(2, "empty.bin", "")};
    for (std::size_t i = 0; i < refused.size(); ++i) requests.push_back(paste(static_cast<int>(10 + i), "x", refused[i].first));
    requests.push_back(paste(99, "x", "QQ==", "other"));
    const auto result = run(requests);

    EXPECT_EQ(testing::read_file(result.answer(1)["ok"]["path"].get<std::string>()), "A");
    EXPECT_EQ(testing::read_file(result.answer(2)["ok"]["path"].get<std::string>()), "");
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(result.answer(static_cast<int>(10 + i)).value("err", Json()), refused[i].second)
            << refused[i].first.substr(0, 12);
    }
    EXPECT_EQ(result.answer(99).value("err", Json()), "This window cannot add attachments.");
    // Only the two accepted pastes stored anything.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "data" / "dev.veltrane.app" / "attachments"), {}), 2);
}

TEST_F(AttachmentCommands, PastedFilesKeepTheLastNameOfWhatWasSentAsPrivateFiles) {
    // A backslash separates segments just like a slash, and a name that ends in ".." falls back to
    // clipboard-file. The no-break space is not a control character and is kept. shot.png comes
    // out twice, which puts the separate folders to the test.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\me\\shot.png", "shot.png"},
        {"a/..", "clipboard-file"},
        {"non\u00a0breaking.png", "non\u00a0breaking.png"},
        {"shot.png", "shot.png"},
    };
    std::vector<std::string> requests;
    for (std::size_t i = 0; i < names.size(); ++i) requests.push_back(paste(static_cast<int>(i + 1), names[i].first, "QUJD"));
    requests.push_back(paste(10, "a\tb.png", "QUJD"));
    // U+0085 is a control character outside ASCII and takes two bytes in UTF-8, so a check of
    // single bytes below 0x20 would miss it.
    requests.push_back(paste(11, "next\u0085line.png", "QUJD"));
    const auto result = run(requests);

    std::vector<std::string> folders;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const Json& stored = result.answer(static_cast<int>(i + 1))["ok"];
        ASSERT_TRUE(stored.is_object()) << result.answer(static_cast<int>(i + 1)).dump();
        EXPECT_EQ(stored["name"], names[i].second);
        const fs::path path = stored["path"].get<std::string>();
        EXPECT_EQ(path.filename(), names[i].second);
        EXPECT_EQ(testing::read_file(path), "ABC");
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u) << path;
        folders.push_back(path.parent_path().string());
    }
    std::sort(folders.begin(), folders.end());
    // unique only finds equal neighbours, hence the sort before it. It returns the end when no
    // folder occurs twice.
    EXPECT_EQ(std::unique(folders.begin(), folders.end()), folders.end()) << "two pastes shared a folder";
    for (const int refused : {10, 11}) {
        EXPECT_EQ(result.answer(refused).value("err", Json()), "The attachment file name contains invalid characters.");
    }
}

}  // namespace
}  // namespace veltrane::media
