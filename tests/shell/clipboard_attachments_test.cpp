// read_clipboard_attachments over a clipboard the test fills: every refusal
// of a copied file link, links and their targets, files before images, and
// the image conversions. The real clipboard is read under Xvfb in the
// desktop tests.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "core/json.hpp"
#include "shell/clipboard/clipboard_attachments.hpp"
#include "shell/command_bench.hpp"
#include "support/test_support.hpp"

namespace veltrane::shell {
namespace {

namespace fs = std::filesystem;
using core::Json;

// Answers from the fields a test fills in and records in asked_for each type that was requested,
// found or not, so a test can show that the image was never read.
class FakeClipboard final : public platform::Clipboard {
public:
    std::vector<std::string> urls;
    std::map<std::string, std::string, std::less<>> typed;
    std::vector<std::string> asked_for;

    std::vector<std::string> file_urls() override { return urls; }
    std::optional<std::string> data(std::string_view type) override {
        asked_for.emplace_back(type);
        const auto found = typed.find(type);
        if (found == typed.end()) return std::nullopt;
        return found->second;
    }
};

// Joins the path as it is, without percent-encoding, so a name with a space needs its link written
// by hand, as "b%20c.txt" is below.
std::string file_url(const fs::path& path) { return "file://" + path.string(); }

// A small image encoded by gdk-pixbuf in `format` ("tiff", "png").
std::string encoded_image(const char* format, int width, int height) {
    // gdk_pixbuf_new leaves the pixels unset; the fill gives them a defined colour before they are
    // encoded.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
    // The length is passed explicitly because image data contains zero bytes. The string holds its
    // own copy, so the GLib buffer can be freed right after.
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// Fields are initialised in the order they are declared, before the constructor's body runs. So
// root must stay below files_dir, and the clipboard exists by the time it is put into the
// environment.
class ClipboardAttachmentsTest : public ::testing::Test {
protected:
    ClipboardAttachmentsTest() {
        bench.env.clipboard = clipboard;
        testing::write_file(root / "a.txt", "a");
        testing::write_file(root / "b c.txt", "b");
        fs::create_symlink(root / "a.txt", root / "link.md");
        fs::create_directory(root / "folder");
    }

    Json paste(const std::string& window = "main") { return bench.call("read_clipboard_attachments", {}, window); }
    Json error(const std::string& message) { return Json{{"err", message}}; }
    Json named(const std::string& name, const fs::path& path) {
        return Json{{"name", name}, {"path", path.string()}};
    }
    // Iterating over a missing directory throws, so a directory that does not exist yet counts as
    // zero stored files.
    std::size_t stored_attachments() const {
        const fs::path dir = bench.data_dir() / "attachments";
        return fs::exists(dir) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})) : 0;
    }

    testing::CommandBench bench;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    testing::TempDir files_dir;
    // Canonical, because the command answers with canonical paths and these are compared as text.
    const fs::path root = fs::canonical(files_dir.path());
};

TEST_F(ClipboardAttachmentsTest, EveryCopiedFileOnceByItsCanonicalPath) {
    const fs::path a = root / "a.txt";
    // Four links give two files: link.md and folder/../a.txt both resolve to a.txt, which is
    // already listed, so they are dropped and the first name stays.
    clipboard->urls = {file_url(a), "file://" + (root / "b%20c.txt").string(), file_url(root / "link.md"),
                       "file://localhost" + (root / "folder" / ".." / "a.txt").string()};
    clipboard->typed["image/png"] = "png bytes";
    EXPECT_EQ(paste(), Json({{"ok", {named("a.txt", a), named("b c.txt", root / "b c.txt")}}}));
    EXPECT_TRUE(clipboard->asked_for.empty());  // files first: the image is not even read

    clipboard->urls = {file_url(root / "link.md")};
    // Pasted alone, the link keeps its own name but is given its target's path.
    EXPECT_EQ(paste(), Json({{"ok", {named("link.md", a)}}}));
    // Copied files are referred to where they are; nothing is stored for them.
    EXPECT_EQ(stored_attachments(), 0u);
}

TEST_F(ClipboardAttachmentsTest, TheFirstBadLinkRefusesTheWholePaste) {
    // The messages follow the stages of the check: the text must parse as a URL, have the file
    // scheme, name this machine and lead to a regular file. /dev/null exists but is a device, so
    // it is refused like a missing file.
    const std::pair<std::string, std::string> cases[] = {
        {"not a link", "The clipboard file URL is invalid."},
        {"relative/a.txt", "The clipboard file URL is invalid."},
        {"https://example.com/a.txt", "The clipboard does not contain a local file URL."},
        {"file://elsewhere/tmp/a.txt", "The clipboard file has been moved or cannot be accessed."},
        {"file:///no/such/file", "Could not add the file (missing or not a file): /no/such/file"},
        {file_url(root / "folder"),
         "Could not add the file (missing or not a file): " + (root / "folder").string()},
        {"file:///dev/null", "Could not add the file (missing or not a file): /dev/null"},
    };
    for (const auto& [url, message] : cases) {
        // The good link comes first, so an answer that kept the files found before the mistake
        // would fail here.
        clipboard->urls = {file_url(root / "a.txt"), url};
        EXPECT_EQ(paste(), error(message)) << url;
    }
    EXPECT_EQ(stored_attachments(), 0u);
}

TEST_F(ClipboardAttachmentsTest, AnImageIsStoredAsAScreenshot) {
    // Only the signature is that of a PNG. The rest could not be decoded, so getting the same
    // bytes back shows that a PNG is stored untouched.
    clipboard->typed["image/png"] = "\x89PNG\r\n\x1a\nnot decoded";
    const Json answer = paste();
    ASSERT_TRUE(answer.contains("ok")) << answer;
    ASSERT_EQ(answer["ok"].size(), 1u);
    const std::string name = answer["ok"][0]["name"];
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(screenshot-\d{8}-\d{6}\.png)"))) << name;
    EXPECT_EQ(testing::read_file(answer["ok"][0]["path"].get<std::string>()), clipboard->typed["image/png"]);

    // A TIFF only when there is no PNG; it is stored as PNG.
    clipboard->typed.erase("image/png");
    clipboard->typed["image/tiff"] = encoded_image("tiff", 3, 2);
    const Json converted = paste();
    ASSERT_TRUE(converted.contains("ok")) << converted;
    const std::string png = testing::read_file(converted["ok"][0]["path"].get<std::string>());
    // These eight bytes are the PNG signature, so the stored file was converted and not merely
    // renamed.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr));
    // Closing ends the input and reports data that was cut short, so it comes before the size is
    // read. The pixbuf belongs to the loader, which is why the loader is released last.
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
    EXPECT_EQ(gdk_pixbuf_get_width(gdk_pixbuf_loader_get_pixbuf(loader)), 3);
    EXPECT_EQ(gdk_pixbuf_get_height(gdk_pixbuf_loader_get_pixbuf(loader)), 2);
    g_object_unref(loader);

    clipboard->typed["image/tiff"] = "II*\0 not really a TIFF";
    EXPECT_EQ(paste(), error("Could not decode the clipboard image."));
    // The two files are the PNG and the converted TIFF; the failed decode left nothing behind.
    EXPECT_EQ(stored_attachments(), 2u);

    clipboard->typed.clear();
    // A clipboard with nothing usable is an empty answer, not an error.
    EXPECT_EQ(paste(), Json({{"ok", Json::array()}}));
}

TEST_F(ClipboardAttachmentsTest, OtherWindowsAndTheHeadlessRunner) {
    // A valid file is on offer, so the refusal can only be due to the window's label.
    clipboard->urls = {file_url(root / "a.txt")};
    EXPECT_EQ(paste("settings"), error("This window cannot read clipboard attachments."));
    bench.env.clipboard = nullptr;
    // Without a clipboard the main window gets an empty list, the same answer as for an empty
    // clipboard.
    EXPECT_EQ(paste(), Json({{"ok", Json::array()}}));
}

// TZ belongs to the whole process, so the test removes it at the end, and tzset makes each change
// take effect.
TEST(ScreenshotName, IsTheLocalTimeToTheSecond) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(screenshot_file_name(0), "screenshot-19700101-000000.png");
    EXPECT_EQ(screenshot_file_name(1'700'000'000), "screenshot-20231114-221320.png");
    ::setenv("TZ", "IST-5:30", 1);  // POSIX form: no time zone database needed
    ::tzset();
    // In the POSIX form the offset is what must be added to local time to get UTC, so -5:30 lies
    // east of Greenwich: 22:13:20 becomes 03:43:20 on the next day.
    EXPECT_EQ(screenshot_file_name(1'700'000'000), "screenshot-20231115-034320.png");
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace veltrane::shell
