// read_background_image and import_background_image through veltrane-cmd:
// every code in the order of the checks, copies stored byte for byte under
// their own names with private modes, racing first imports, the durable
// write's system calls in order, and nothing left behind on a full disk.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/traced_cmd.hpp"
#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::TempDir;

// Runs background imports and reads through the command program and compares error codes, stored
// copies and file modes. import() and read() turn into request lines here, the fixture sends them
// with its data_home as the data directory, and code() reduces an answer to its error code. Tests
// that need a stored image first call imported(), which makes a run of its own, and then work on
// the path it answers. Two tests go further: one reads the order of system calls from a trace, the
// other fills a small disk.
std::string request(int id, const std::string& command, const std::string& path, const std::string& window = "main") {
    return core::write_json_compact({{"id", id}, {"cmd", command}, {"window", window}, {"args", {{"path", path}}}});
}
std::string import(int id, const std::string& path, const std::string& window = "main") {
    return request(id, "import_background_image", path, window);
}
std::string read(int id, const std::string& path, const std::string& window = "main") {
    return request(id, "read_background_image", path, window);
}

unsigned mode_of(const fs::path& path) {
    struct stat status {};
    // lstat describes a link itself and not its target. A path that cannot be examined gives 0,
    // which matches none of the modes expected here.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class BackgroundCommands : public ::testing::Test {
protected:
    testing::CmdResult run(const std::vector<std::string>& requests) {
        return testing::run_cmd(requests, {{"XDG_DATA_HOME", data_home.string()}});
    }
    // The code a rejected call answered, or the whole answer when it was not one.
    static std::string code(const testing::CmdResult& result, int id) {
        // These commands reject with an object that holds the code under "error". For another kind
        // of answer the beginning of its text is returned, so a failed comparison prints what
        // really came back.
        const Json& answer = result.answer(id);
        return answer.contains("err") && answer["err"].is_object() ? answer["err"].value("error", std::string())
                                                                   : answer.dump().substr(0, 200);
    }
    // A source image outside the data directory.
    std::string source(const std::string& name, std::string_view bytes) {
        testing::write_file(dir.path() / "pictures" / name, bytes);
        return (dir.path() / "pictures" / name).string();
    }
    // Imports `path` on its own and answers the stored path.
    fs::path imported(const std::string& path) {
        const auto result = run({import(1, path)});
        const Json& answer = result.answer(1);
        // A failed import is recorded but does not end the test; the caller then gets an empty
        // path.
        EXPECT_TRUE(answer.contains("ok")) << answer.dump();
        return answer.contains("ok") ? fs::path(answer["ok"]["path"].get<std::string>()) : fs::path();
    }

    TempDir dir;
    // The folders are created while this member is initialized. dir must be declared before it,
    // and the two paths below must follow it, because each is built from the member above.
    fs::path data_home = [this] {
        fs::create_directories(dir.path() / "data");
        fs::create_directories(dir.path() / "pictures");
        return dir.path() / "data";
    }();
    fs::path app_dir = data_home / "dev.veltrane.app";
    fs::path backgrounds = app_dir / "appearance" / "backgrounds";
};

TEST_F(BackgroundCommands, ReadAnswersTheCanonicalPathOfAStoredImageOnly) {
    const std::string png = testing::media_fixture("small-tiff-reference.png");
    const std::string sky = source("sky.png", png);
    // The first path lies inside the managed folder, which does not exist yet, so it is reported
    // as missing. Empty, relative and ".." paths share one code. Requests 5 and 6 name a readable
    // image, so their refusal can only be due to the window.
    const auto before = run({read(1, (backgrounds / "x" / "sky.png").string()), read(2, ""), read(3, "backgrounds/a.png"),
                             read(4, "/x/../y.png"), read(5, sky, "other"), import(6, sky, "other")});
    EXPECT_EQ(code(before, 1), "image_not_found");
    for (const int id : {2, 3, 4}) EXPECT_EQ(code(before, id), "path_contains_traversal") << id;
    EXPECT_EQ(code(before, 5), "storage_path_invalid");
    EXPECT_EQ(code(before, 6), "storage_path_invalid");
    EXPECT_FALSE(fs::exists(app_dir / "appearance")) << "a refused call wrote something";

    const fs::path stored = imported(sky);
    const fs::path folder = stored.parent_path();
    // The name backgrounds2 begins with "backgrounds", so comparing paths as plain text prefixes
    // would take this image for a managed one.
    fs::create_directories(app_dir / "appearance" / "backgrounds2");
    testing::write_file(app_dir / "appearance" / "backgrounds2" / "a.png", png);
    // The link sits in the managed folder but leads to the original picture outside it, so its
    // location alone must not be enough to accept it.
    fs::create_symlink(sky, folder / "elsewhere.png");
    // Three more imports give copies in folders of their own, which can be spoiled one by one
    // without touching the first.
    const fs::path as_text = imported(sky), as_folder = imported(sky), deleted = imported(sky);
    testing::write_file(as_text, "plain text, no image");
    fs::remove(as_folder);
    fs::create_directory(as_folder);
    fs::remove(deleted);

    // Request 2 adds a "." step to the stored path and must get the same canonical answer as
    // request 1. Request 3 names the managed folder itself, which does not count as an image
    // inside it.
    const auto result = run({read(1, stored.string()), read(2, (folder / "." / stored.filename()).string()),
                             read(3, backgrounds.string()), read(4, (app_dir / "appearance" / "backgrounds2" / "a.png").string()),
                             read(5, (folder / "elsewhere.png").string()), read(6, as_text.string()),
                             read(7, as_folder.string()), read(8, deleted.string())});
    EXPECT_EQ(result.answer(1)["ok"], Json::object({{"path", fs::canonical(stored).string()}}));
    EXPECT_EQ(result.answer(2)["ok"], result.answer(1)["ok"]);
    for (const int id : {3, 4, 5}) EXPECT_EQ(code(result, id), "outside_managed_directory") << id;
    EXPECT_EQ(code(result, 6), "image_corrupt");
    EXPECT_EQ(code(result, 7), "not_an_image_file");
    EXPECT_EQ(code(result, 8), "image_not_found");
}

TEST_F(BackgroundCommands, ImportRefusesBadSourcesBeforeWritingAnything) {
    fs::create_directories(dir.path() / "pictures" / "folder.png");
    std::string too_large = testing::media_fixture("small-tiff-reference.png");
    // resize pads the valid PNG with zeros to one byte over 32 MiB, so size is the reason for the
    // refusal and not the content.
    too_large.resize(33'554'433);
    // The sources differ in how far they get. "/" and a path ending in ".." give no usable file
    // name, and the name with a line break is refused although its image is valid. noise.png has
    // the right signature with junk behind it, so recognising the signature is not enough to be
    // accepted.
    const auto result = run({
        import(1, "relative.png"),
        import(2, ""),
        import(3, "/"),
        import(4, source("new\nline.png", testing::media_fixture("small-tiff-reference.png"))),
        import(5, (dir.path() / "pictures" / "..").string()),
        import(6, (dir.path() / "pictures" / "gone.png").string()),
        import(7, source("big.png", too_large)),
        import(8, (dir.path() / "pictures" / "folder.png").string()),
        import(9, source("x.png", "plain text, no image")),
        import(10, source("noise.png", "\x89PNG\r\n\x1a\n" + std::string(64, 'n'))),
        import(11, "/dev/zero"),
    });
    const std::vector<std::pair<int, std::string>> codes = {
        {1, "missing_absolute_path"}, {2, "missing_absolute_path"}, {3, "invalid_file_name"},
        {4, "invalid_file_name"},     {5, "invalid_file_name"},     {6, "image_not_found"},
        {7, "image_too_large"},       {8, "not_an_image_file"},     {9, "image_corrupt"},
        {10, "image_corrupt"},        {11, "not_an_image_file"},
    };
    for (const auto& [id, expected] : codes) EXPECT_EQ(code(result, id), expected) << id;
    // The eleven refusals ran in one process on a fresh data directory, so even the folder for the
    // copies must not have been created.
    EXPECT_FALSE(fs::exists(app_dir / "appearance")) << "a refused import wrote something";
}

TEST_F(BackgroundCommands, StoresEachFormatByteForByteUnderItsOwnNameWithPrivateModes) {
    // TIFF is known by the chosen name: a link named scan.tif to a file named scan.dat is converted by that name.
    fs::create_symlink(source("scan.dat", testing::media_fixture("small.tiff")), dir.path() / "pictures" / "scan.tif");
    // Each pair holds the path to import and the bytes expected in the copy. The last name has
    // non-ASCII characters and a space, which must survive in the stored name.
    const std::vector<std::pair<std::string, std::string>> images = {
        {(dir.path() / "pictures" / "scan.tif").string(), testing::media_fixture("small.tiff")},
        {source("photo.webp", testing::media_fixture("small.webp")), testing::media_fixture("small.webp")},
        {source("photo.avif", testing::media_fixture("small.avif")), testing::media_fixture("small.avif")},
        {source("照片 1.heic", testing::media_fixture("small.heic")), testing::media_fixture("small.heic")},
    };
    std::vector<std::string> requests;
    for (std::size_t i = 0; i < images.size(); ++i) requests.push_back(import(static_cast<int>(i + 1), images[i].first));
    const auto result = run(requests);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const Json& stored = result.answer(static_cast<int>(i + 1))["ok"];
        ASSERT_TRUE(stored.is_object()) << result.answer(static_cast<int>(i + 1)).dump();
        const fs::path path = stored["path"].get<std::string>();
        EXPECT_EQ(stored["name"], fs::path(images[i].first).filename().string());
        EXPECT_EQ(path.filename(), fs::path(images[i].first).filename());
        // The answered path is canonical, so the expected folder is made canonical too; otherwise
        // a link in the temporary path would break the comparison. The two steps up skip the
        // folder made for this import.
        EXPECT_EQ(path.parent_path().parent_path(), fs::canonical(backgrounds));
        // The TIFF is compared with its original bytes as well, so the copy must not be the
        // converted picture.
        EXPECT_EQ(testing::read_file(path), images[i].second) << path;
        EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), {}), 1) << "only the copy remains";
        EXPECT_EQ(mode_of(path.parent_path()), 0700u);
        EXPECT_EQ(mode_of(path), 0600u);
    }
    EXPECT_EQ(mode_of(app_dir / "appearance"), 0700u);
    EXPECT_EQ(mode_of(backgrounds), 0700u);
}

TEST_F(BackgroundCommands, SixteenRacingFirstImportsAllSucceed) {
    // The requests go to one process whose data directory has no managed folder yet. Several
    // imports may try to create it at once, and one that finds it already made must carry on.
    const std::string sky = source("sky.png", testing::media_fixture("small-tiff-reference.png"));
    std::vector<std::string> requests;
    for (int id = 1; id <= 16; ++id) requests.push_back(import(id, sky));
    const auto result = run(requests);
    std::set<std::string> folders;
    for (int id = 1; id <= 16; ++id) {
        ASSERT_TRUE(result.answer(id).contains("ok")) << result.answer(id).dump();
        folders.insert(fs::path(result.answer(id)["ok"]["path"].get<std::string>()).parent_path().string());
    }
    // A set drops duplicates, so 16 entries mean that no two imports shared a folder although the
    // file name was the same.
    EXPECT_EQ(folders.size(), 16u);
}

TEST_F(BackgroundCommands, RefusesAManagedFolderThatIsALink) {
    const std::string sky = source("sky.png", testing::media_fixture("small-tiff-reference.png"));
    // app_dir is a real directory and only the step below it is a link, so the refusal concerns
    // that link.
    fs::create_directories(app_dir);
    fs::create_directories(dir.path() / "real-appearance");
    fs::create_directory_symlink(dir.path() / "real-appearance", app_dir / "appearance");
    const auto result = run({import(1, sky)});
    EXPECT_EQ(code(result, 1), "storage_path_invalid");
    EXPECT_TRUE(fs::is_empty(dir.path() / "real-appearance")) << "something was copied through the link";
}

TEST_F(BackgroundCommands, WritesTheCopyDurablyBeforeAnsweringIt) {
    if (!testing::strace_available()) GTEST_SKIP() << "strace is not installed: the write order needs it";
    const std::string sky = source("sky.png", testing::media_fixture("small-tiff-reference.png"));
    // Only calls that open, flush or rename are traced, which is enough to follow the copy from
    // its creation to its final name.
    const auto traced = testing::run_cmd_traced({import(1, sky)}, {{"XDG_DATA_HOME", data_home.string()}},
                                                "openat,fsync,rename,renameat,renameat2", dir.path());
    ASSERT_TRUE(traced.result.answer(1).contains("ok")) << traced.result.answer(1).dump();
    const fs::path stored = traced.result.answer(1)["ok"]["path"].get<std::string>();
    const std::string& trace = traced.trace;

    // The descriptor a traced call returned, from its line's " = N".
    auto returned_fd = [&trace](std::size_t at) {
        // The search runs backwards from the end of the line, so an earlier "= " in it does not
        // matter. A line that ends in ") = 9" gives "9".
        const std::size_t end = trace.find('\n', at), equals = trace.rfind("= ", end);
        return trace.substr(equals + 2, end - equals - 2);
    };
    // The first successful fsync of `fd` after `from` (strace pads the line before " = 0").
    auto synced = [&trace](const std::string& fd, std::size_t from) {
        // A line without a result of 0 at its end, such as a failed flush, is passed over and the
        // search goes on. The closing parenthesis keeps descriptor 9 from matching 91.
        for (std::size_t at = trace.find("fsync(" + fd + ")", from); at != std::string::npos;
             at = trace.find("fsync(" + fd + ")", at + 1)) {
            const std::string line = trace.substr(at, trace.find('\n', at) - at);
            if (line.ends_with("= 0")) return at;
        }
        return std::string::npos;
    };
    // The temporary file lies in the folder of the final one, so the rename stays within one file
    // system and can replace the name in one step.
    const std::string temporary = (stored.parent_path() / ".importing").string();
    // O_EXCL in the pattern requires that the file is newly created and that an existing one is
    // not reused.
    const std::size_t created = trace.find("\"" + temporary + "\", O_WRONLY|O_CREAT|O_EXCL");
    ASSERT_NE(created, std::string::npos) << trace;
    // From here each search starts at the position found before it, so finding a step also proves
    // its place in the order. The assertions stop the test before a missing position could be used
    // as a start.
    const std::size_t file_synced = synced(returned_fd(created), created);
    ASSERT_NE(file_synced, std::string::npos) << trace;
    // A flush that came after the rename would not count, because the name could then reach the
    // disk ahead of the content.
    const std::size_t renamed = trace.find("rename(\"" + temporary + "\", \"" + stored.string() + "\") = 0", file_synced);
    ASSERT_NE(renamed, std::string::npos) << trace;
    // Flushing the file does not make its new name durable; the folder has to be flushed too. Its
    // descriptor is looked up after the rename, so an earlier open of the folder is not mistaken
    // for this one.
    const std::size_t dir_opened = trace.find("\"" + stored.parent_path().string() + "\", O_RDONLY", renamed);
    ASSERT_NE(dir_opened, std::string::npos) << trace;
    EXPECT_NE(synced(returned_fd(dir_opened), dir_opened), std::string::npos) << trace;
}

TEST_F(BackgroundCommands, AFullDiskLeavesNoFolderBehind) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root (CI runs as root)";
    const fs::path full = dir.path() / "full";
    fs::create_directories(full);
    if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    // The destructor also runs when an assertion leaves the test early. As a local object it goes
    // before the fixture's dir, so the tmpfs is detached before the temporary directory is
    // removed.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{full};
    const fs::path managed = full / "dev.veltrane.app" / "appearance" / "backgrounds";
    // The managed folders are made while there is still space and get the private mode 0700, so
    // the import starts from a finished layout and fails in its own work.
    fs::create_directories(managed);
    fs::permissions(full / "dev.veltrane.app", fs::perms::owner_all);
    fs::permissions(full / "dev.veltrane.app" / "appearance", fs::perms::owner_all);
    fs::permissions(managed, fs::perms::owner_all);
    {
        std::FILE* filler = std::fopen((full / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        // Blocks of 4096 bytes are written until one comes back short, which happens once the
        // tmpfs is full.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
    }
    // The source lies outside the small file system, so reading it still works and only storing
    // the copy can fail.
    const std::string sky = source("sky.png", testing::media_fixture("small-tiff-reference.png"));
    const auto result = testing::run_cmd({import(1, sky)}, {{"XDG_DATA_HOME", full.string()}});
    // The full disk is reported with the same code as an unusable storage folder.
    EXPECT_EQ(code(result, 1), "storage_path_invalid");
    EXPECT_TRUE(fs::is_empty(managed)) << "a failed import left its folder";
}

}  // namespace
}  // namespace veltrane::media
