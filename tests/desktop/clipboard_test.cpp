// The real clipboard: a private X server (Xvfb) for this test program, the
// clipboard filled by xclip as another application would, and the pasted
// attachments read through GTK exactly as the window application reads them.
#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/json.hpp"
#include "core/process/child_process.hpp"
#include "core/process/pipe_io.hpp"
#include "media/attachment_file.hpp"
#include "desktop/clipboard_reader.hpp"
#include "shell/clipboard/clipboard_attachments.hpp"
#include "support/test_support.hpp"

// Last: X11's headers define macros (None, Status) that the others would trip over.
#include <gdk/gdkx.h>

namespace veltrane::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::Json;

// Returns null after recording a test failure, so callers have to check the pointer before using
// it.
std::unique_ptr<core::ChildProcess> start(const std::string& program, std::vector<std::string> args) {
    core::SpawnOptions options;
    options.program = program;
    options.args = std::move(args);
    auto child = core::ChildProcess::spawn(options);
    if (!child) ADD_FAILURE() << "cannot start " << program << ": error " << child.error();
    return child ? std::move(*child) : nullptr;
}

// Xvfb on the first free display; GTK opens it.
class XServer final : public ::testing::Environment {
public:
    void SetUp() override {
        // With -displayfd 1 Xvfb picks a free display itself and writes its number and a newline
        // to standard output once it is ready.
        server_ = start("/usr/bin/Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        ASSERT_TRUE(server_);
        const core::UniqueFd out = server_->take_stdout();
        std::string display;
        // The number may arrive in pieces, so reading goes on to the newline; an empty read ends
        // the setup instead of looping. For "99\n" DISPLAY becomes ":99", which must be set before
        // GTK is initialized.
        while (display.find('\n') == std::string::npos) {
            const auto read = core::read_some(out.get(), 64, core::WaitLimit::after(30s));
            ASSERT_FALSE(read.bytes.empty()) << "Xvfb reported no display";
            display += read.bytes;
        }
        ::setenv("DISPLAY", (":" + display.substr(0, display.find('\n'))).c_str(), 1);
        // Reports failure as a result, where gtk_init would end the whole program.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
    void TearDown() override {
        // The pointer is null when the server could not be started.
        if (server_) server_->kill_group_and_reap();
    }

private:
    std::unique_ptr<core::ChildProcess> server_;
};

::testing::Environment* const x_server = ::testing::AddGlobalTestEnvironment(new XServer);

// Asks the server (a round trip), then lets GTK see the owner changes that
// came before the answer: it keeps the owner's types until it is told.
Window clipboard_owner() {
    Display* display = gdk_x11_get_default_xdisplay();
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return owner;
}

// xclip holding the clipboard with one type of data, as long as it lives.
class CopiedData {
public:
    CopiedData(const std::string& type, const fs::path& content) {
        // -quiet keeps xclip in the foreground. Otherwise it would go on in a background process,
        // and the signal in the destructor would miss the one that holds the clipboard.
        xclip_ = start("/usr/bin/xclip", {"-quiet", "-selection", "clipboard", "-t", type, "-i", content.string()});
        // A failed start ends the wait at once instead of using up the 30 seconds.
        veltrane::testing::eventually([&] { return !xclip_ || clipboard_owner() != None; }, 30s);
        EXPECT_NE(clipboard_owner(), static_cast<Window>(None)) << "xclip did not take the clipboard";
    }
    ~CopiedData() {
        if (!xclip_) return;
        // The copy lasts as long as the process, so ending xclip is what empties the clipboard.
        // Tests put each copy in its own scope to have this happen before the next one starts.
        xclip_->signal(SIGTERM);
        xclip_->reap();
        // Its window is gone, and with it the ownership: the next copy starts from an empty clipboard.
        veltrane::testing::eventually([&] { return clipboard_owner() == None; }, 30s);
    }

private:
    std::unique_ptr<core::ChildProcess> xclip_;
};

class RealClipboardTest : public ::testing::Test {
protected:
    // Folds success and failure into one value, {"ok": [...]} or {"err": "..."}, so a test can
    // compare either with a single EXPECT_EQ. Attachments that have to be stored go below data.
    Json paste() {
        ClipboardReader clipboard;
        auto answer = shell::read_clipboard_attachments(clipboard, data.path());
        if (!answer) return Json{{"err", answer.error()}};
        return Json{{"ok", *core::parse_json(*answer)}};
    }
    // Used both for the files being copied and for the raw clipboard content that xclip is to
    // offer.
    fs::path file(const std::string& name, std::string_view content) {
        testing::write_file(files / name, content);
        return files / name;
    }

    // files_dir must be declared before files: members are initialized in this order, and
    // canonical() fails on a directory that does not exist yet.
    testing::TempDir data, files_dir;
    // Resolved once here, so that paths in the answers can be compared as text even if the
    // temporary directory is reached through a symbolic link.
    const fs::path files = fs::canonical(files_dir.path());
};

TEST_F(RealClipboardTest, AFileListGivesEachFileOnceAndRefusesAFolder) {
    const fs::path a = file("a.txt", "a");
    const fs::path b = file("b c.md", "b");
    fs::create_directory(files / "folder");
    {
        // The list has CRLF line ends, a comment line, a percent-encoded space and a.txt twice.
        // Two entries are expected, in list order, with "b%20c.md" decoded to "b c.md".
        CopiedData copied("text/uri-list",
                          file("list", "file://" + a.string() + "\r\n# a comment\r\nfile://" + (files / "b%20c.md").string() +
                                           "\r\nfile://" + a.string() + "\r\n"));
        EXPECT_EQ(paste(), Json({{"ok", {{{"name", "a.txt"}, {"path", a.string()}}, {{"name", "b c.md"}, {"path", b.string()}}}}}));
    }
    {
        // One folder fails the whole paste: the valid a.txt before it is not returned either.
        CopiedData copied("text/uri-list", file("list", "file://" + a.string() + "\r\nfile://" + (files / "folder").string() + "\r\n"));
        EXPECT_EQ(paste(), Json({{"err", "Could not add the file (missing or not a file): " + (files / "folder").string()}}));
    }
}

TEST_F(RealClipboardTest, APngUpToThirtyTwoMebibytesIsStoredUnchanged) {
    // Just the eight-byte PNG signature is real and the rest is filler, so this succeeds only if
    // the data is stored without being decoded.
    std::string png = "\x89PNG\r\n\x1a\n";
    // The limit is inclusive: exactly this many bytes pass, and the one extra "p" further down is
    // refused.
    png.resize(media::kMaxAttachmentBytes, 'p');
    {
        CopiedData copied("image/png", file("at-limit.png", png));
        const Json answer = paste();
        // The answer is cut to 200 characters to keep a failure message short.
        ASSERT_TRUE(answer.contains("ok")) << answer.dump().substr(0, 200);
        ASSERT_EQ(answer["ok"].size(), 1u);
        // Comparing to true keeps a mismatch from printing both files, which are as large as the
        // limit allows.
        EXPECT_EQ(testing::read_file(answer["ok"][0]["path"].get<std::string>()) == png, true);
    }
    {
        CopiedData copied("image/png", file("over-limit.png", png + "p"));
        EXPECT_EQ(paste(), Json({{"err", "The clipboard image exceeds 32 MB."}}));
    }
}

TEST_F(RealClipboardTest, ATiffIsStoredAsPng) {
    // 8 bits per sample, 5 wide and 4 high. The sides differ so that swapped dimensions would show
    // up below.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 5, 4);
    gdk_pixbuf_fill(pixbuf, 0xff8800ff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (files / "copied.tiff").c_str(), "tiff", nullptr, nullptr));
    g_object_unref(pixbuf);
    CopiedData copied("image/tiff", files / "copied.tiff");
    const Json answer = paste();
    ASSERT_TRUE(answer.contains("ok")) << answer;
    ASSERT_EQ(answer["ok"].size(), 1u);
    const std::string stored = answer["ok"][0]["path"];
    EXPECT_EQ(testing::read_file(stored).substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The signature alone would not prove a usable image, so the stored file is decoded and its
    // size compared.
    GdkPixbuf* decoded = gdk_pixbuf_new_from_file(stored.c_str(), nullptr);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(decoded), 5);
    EXPECT_EQ(gdk_pixbuf_get_height(decoded), 4);
    g_object_unref(decoded);
}

// A page's copy in the window can list any file beside the words copied.
TEST_F(RealClipboardTest, AFileListThisApplicationCopiedGivesNothing) {
    // Static because the callback below must be a plain function pointer and cannot capture, and
    // because GTK asks for the data later, when the clipboard is read.
    static std::string list;
    list = "file://" + file("secret.txt", "s").string() + "\r\n";
    const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    // Makes this process the clipboard owner in place of xclip. The list names a file that exists,
    // so an empty answer can come only from the reader noticing whose copy it is.
    ASSERT_TRUE(gtk_clipboard_set_with_data(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets, 1,
        [](GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
            // The 8 is the number of bits per unit, which marks the data as plain bytes.
            gtk_selection_data_set(data, gdk_atom_intern("text/uri-list", FALSE), 8,
                                   reinterpret_cast<const guchar*>(list.data()), static_cast<gint>(list.size()));
        },
        nullptr, nullptr));
    EXPECT_EQ(paste(), Json({{"ok", Json::array()}}));
    // Gives up the ownership and waits until the server agrees, so the next test starts from an
    // empty clipboard.
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    veltrane::testing::eventually([] { return clipboard_owner() == None; }, 30s);
}

TEST_F(RealClipboardTest, TextOnlyGivesNothing) {
    // The words contain a file URI, but they are offered as text and not as a URI list, so no file
    // may be picked up from them.
    CopiedData copied("UTF8_STRING", file("text", "just some words, file:///etc/passwd"));
    EXPECT_EQ(paste(), Json({{"ok", Json::array()}}));
    // A paste without attachments must not even create the directory for them.
    EXPECT_FALSE(fs::exists(data.path() / "attachments"));
}

}  // namespace
}  // namespace veltrane::desktop
