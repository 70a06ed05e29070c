// read_artifact and read_artifact_pdf_chunk through veltrane-cmd on real
// files: the four kinds of answer with their keys in order, every refusal of
// the path rules, sparse files at the preview limit and past the read
// ceiling, and PDF ranges compared with the bytes on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using core::Json;
using testing::TempDir;

// Each test lays out files in a temporary run directory, sends a batch of numbered JSON requests
// and compares the answers by request id. The request builders write the input; raw_answer cuts
// the id off an answer's line, and ok_text, err_text, bytes_text and object_text build the text
// that should remain. Comparing text rather than parsed values makes the order of keys and the
// exact messages part of the check. The files have to be in place before run is called, and an id
// must be unique within its batch, since the first matching line is taken.
const std::string kOutside = "This file is outside the current run directory and cannot be read in the app.";
const std::string kMissing = "The file does not exist or cannot be accessed. It may have been moved or deleted.";
const std::string kNotRegular = "This path is not a regular file.";
const std::string kNotPdf = "This file is not a supported PDF or its contents are damaged.";
const std::string kRangeRefused = "Each PDF read range must be between 1 byte and 1 MB.";

// A null allow_large leaves the allowLarge key out altogether, while false sends it, so both forms
// of a request can be tested.
std::string read_request(int id, const std::string& directory, const std::string& path, const Json& allow_large = {},
                         const std::string& window = "main") {
    Json args = {{"directory", directory}, {"path", path}};
    if (!allow_large.is_null()) args["allowLarge"] = allow_large;
    return core::write_json_compact({{"id", id}, {"cmd", "read_artifact"}, {"window", window}, {"args", args}});
}

// Offset and length are counted in bytes. Unlike read_request, this one sends allowLarge in every
// request.
std::string chunk_request(int id, const std::string& directory, const std::string& path, std::uint64_t offset,
                          std::uint64_t length, bool allow_large = false, const std::string& window = "main") {
    return core::write_json_compact({{"id", id},
                                     {"cmd", "read_artifact_pdf_chunk"},
                                     {"window", window},
                                     {"args",
                                      {{"directory", directory},
                                       {"path", path},
                                       {"offset", offset},
                                       {"length", length},
                                       {"allowLarge", allow_large}}}});
}

// The answer's line exactly as written, so that the order of keys shows.
std::string raw_answer(const testing::CmdResult& result, int id) {
    // The comma belongs to the prefix: without it, looking for id 1 would also match the answers
    // 10 to 19.
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
    std::size_t at = 0;
    while (at < result.stdout_text.size()) {
        const std::size_t end = result.stdout_text.find('\n', at);
        const std::string line = result.stdout_text.substr(at, end - at);
        // Drops the prefix and the closing brace: {"id":1,"ok":null} leaves "ok":null, which is
        // the form ok_text and err_text build.
        if (line.starts_with(prefix)) return line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // A last line without a newline leaves at as npos, which is past the size and so ends the
        // loop.
        at = end == std::string::npos ? end : end + 1;
    }
    // ADD_FAILURE does not stop the test, so the caller still compares the empty string and
    // reports the id, and the remaining answers are checked too.
    ADD_FAILURE() << "no answer " << id;
    return {};
}

std::string ok_text(const std::string& body) { return "\"ok\":" + body; }
// Going through Json quotes and escapes the message just as a JSON writer does, so messages with
// quotes in them would compare correctly too.
std::string err_text(const std::string& message) { return "\"err\":" + Json(message).dump(); }
std::string bytes_text(const std::string& bytes) { return "\"bytes\":\"" + core::base64_encode(bytes) + "\""; }

// Gives each test its own temporary tree with the run directory inside it, which leaves room
// beside the run directory for files that must count as outside.
class ArtifactCommands : public ::testing::Test {
protected:
    // The data directory is pointed into the temporary tree, so that the command does not work on
    // the user's own data.
    testing::CmdResult run(const std::vector<std::string>& requests) {
        return testing::run_cmd(requests, {{"XDG_DATA_HOME", (dir.path() / "data").string()}});
    }
    // A file in the run directory; answers its canonical path.
    std::string put(const std::string& name, std::string_view content) {
        testing::write_file(run_dir / name, content);
        // Answers carry canonical paths, and the temporary directory may itself lie behind a link.
        // Only the run directory is resolved here, so the name must hold no links or dot segments.
        return (fs::canonical(run_dir) / name).string();
    }

    TempDir dir;
    // Members are initialized in the order they are declared: dir has to come before this one, and
    // run_path after it. The folder is created here, so put can write into it at once.
    fs::path run_dir = [this] {
        fs::create_directories(dir.path() / "run");
        return dir.path() / "run";
    }();
    std::string run_path = run_dir.string();
};

// The compact answer object with `members` (key, JSON value) in this order.
std::string object_text(const std::vector<std::pair<std::string, Json>>& members) {
    std::string out = "{";
    // Only the opening brace is there before the first member, so a size above 1 means that a
    // comma is due. Keys are written without escaping and must be plain names.
    for (const auto& [key, value] : members) out += (out.size() > 1 ? ",\"" : "\"") + key + "\":" + value.dump();
    return out + "}";
}

TEST_F(ArtifactCommands, AnswersTextPdfAndImagesWithTheirKeysInOrder) {
    const std::string text = put("notes.md", "h\xC3\xA9llo \"q\"\n");
    const std::string empty = put("empty.txt", "");
    const std::string pdf = put("REPORT.PDF", "%PDF-1.7\n...");
    // A name that is nothing but ".pdf" has no extension, so the file is answered as text in spite
    // of its PDF header, whereas REPORT.PDF counts as a PDF whatever the case of its letters.
    const std::string dot_pdf = put(".pdf", "%PDF-1.7");
    // The byte order mark is kept in the content and counted: three bytes of mark and one letter
    // make 4.
    const std::string bom = put("bom.txt", "\xEF\xBB\xBFx");
    const std::string png = testing::media_fixture("small-tiff-reference.png");
    const std::string picture = put("picture.png", png);
    const auto result = run({
        read_request(1, run_path, "notes.md"),
        read_request(2, run_path, "empty.txt", nullptr),
        read_request(3, run_path, "REPORT.PDF", false),
        read_request(4, run_path, ".pdf"),
        read_request(5, run_path, bom),
        read_request(6, run_path, "picture.png"),
    });
    // The bytes member counts bytes, not characters: the accented letter in notes.md takes two,
    // which makes 11 for its 10 characters. PDFs and images leave content empty but still give
    // their size.
    const std::pair<int, std::string> answers[] = {
        {1, object_text({{"path", text}, {"content", "h\xC3\xA9llo \"q\"\n"}, {"bytes", 11}})},
        {2, object_text({{"path", empty}, {"content", ""}, {"bytes", 0}})},
        {3, object_text({{"path", pdf}, {"content", ""}, {"pdf", true}, {"bytes", 12}})},
        {4, object_text({{"path", dot_pdf}, {"content", "%PDF-1.7"}, {"bytes", 8}})},
        {5, object_text({{"path", bom}, {"content", "\xEF\xBB\xBFx"}, {"bytes", 4}})},
        {6, object_text({{"path", picture},
                         {"content", ""},
                         {"imageDataUrl", "data:image/png;base64," + core::base64_encode(png)},
                         {"bytes", png.size()}})},
    };
    for (const auto& [id, body] : answers) EXPECT_EQ(raw_answer(result, id), ok_text(body)) << id;
}

TEST_F(ArtifactCommands, RefusesWhatThePathRulesAndTheContentRefuse) {
    put("latin1.txt", "caf\xE9");
    // The s suffix keeps the zero byte and what follows it; a plain literal would be cut down to
    // "a".
    put("zero.txt", "a\0b"s);
    // Breaks both text rules at once; the expected answer is the UTF-8 refusal, which fixes the
    // precedence between the two messages.
    put("both.txt", "\xE9\0"s);
    // One byte short of the "%PDF-" header, so the name alone does not make it a PDF.
    put("four.pdf", "%PDF");
    put("wrong.pdf", "%PDX-1.7");
    put("x.png", "plain text");
    testing::write_file(dir.path() / "x.txt", "outside");
    fs::create_symlink(dir.path() / "x.txt", run_dir / "link-out");
    fs::create_symlink(run_dir / "gone", run_dir / "dangling");
    ASSERT_EQ(::mkfifo((run_dir / "pipe").c_str(), 0600), 0);  // opening it would block: never opened
    // The folder names b and bc share a beginning: comparing paths as plain strings would take
    // a/bc/f.txt for a file inside a/b, so this pair requires a comparison by whole path
    // components.
    fs::create_directories(dir.path() / "a" / "b");
    fs::create_directories(dir.path() / "a" / "bc");
    testing::write_file(dir.path() / "a" / "bc" / "f.txt", "beside");
    const std::string a = dir.path() / "a";
    // Some requests also fix the order of the checks. Request 16 has a directory of blanks, which
    // is not empty and so is looked up rather than called missing. Request 18 names a directory
    // that does not exist, yet is refused for its window first.
    const auto result = run({
        read_request(1, run_path, "latin1.txt"),
        read_request(2, run_path, "zero.txt"),
        read_request(3, run_path, "both.txt"),
        read_request(4, run_path, "four.pdf"),
        read_request(5, run_path, "wrong.pdf"),
        read_request(6, run_path, "x.png"),
        read_request(7, run_path, "../x.txt"),
        read_request(8, run_path, (dir.path() / "x.txt").string()),
        read_request(9, run_path, "link-out"),
        read_request(10, run_path, "dangling"),
        read_request(11, run_path, "."),
        read_request(12, a + "/b", a + "/bc/f.txt"),
        read_request(13, run_path, "pipe"),
        read_request(14, "", "x"),
        read_request(15, run_path, ""),
        read_request(16, "   ", "x"),
        read_request(17, run_path + "/latin1.txt", "x"),
        read_request(18, "/nonexistent", "x", nullptr, "other"),
        read_request(19, run_path, "missing.txt"),
        read_request(20, run_path, "zero.txt\0/../x.txt"s),
    });
    const std::pair<int, std::string> refusals[] = {
        {1, "This file is not UTF-8 text. Open it with the system application or view it in the file manager."},
        {2, "This file contains binary data. Open it with the system application or view it in the file manager."},
        {3, "This file is not UTF-8 text. Open it with the system application or view it in the file manager."},
        {4, kNotPdf},
        {5, kNotPdf},
        {6, "This file is not a supported image or its contents are damaged."},
        {7, kOutside},
        {8, kOutside},
        {9, kOutside},
        {10, kMissing},
        {11, kNotRegular},
        {12, kOutside},
        {13, kNotRegular},
        {14, "The artifact is missing its run directory or file path."},
        {15, "The artifact is missing its run directory or file path."},
        {16, "The run directory does not exist or cannot be accessed."},
        {17, "The run directory is not a folder."},
        {18, "This window cannot access local artifacts."},
        {19, kMissing},
        {20, kMissing},  // a NUL byte would cut the path short: it names nothing
    };
    for (const auto& [id, message] : refusals) EXPECT_EQ(raw_answer(result, id), err_text(message)) << id;
}

TEST_F(ArtifactCommands, ARunDirectoryThroughALinkAnswersCanonicalPaths) {
    const std::string file = put("f.txt", "x");
    fs::create_directories(run_dir / "sub");
    const std::string inner = put("sub/g.txt", "y");
    // The link stands beside the run directory and is passed as the run directory itself; the
    // answer must name the real folder, not the link.
    fs::create_symlink(run_dir, dir.path() / "run-link");
    fs::create_symlink("sub/g.txt", run_dir / "to-g");  // a link to a file inside is followed
    const auto result = run({read_request(1, (dir.path() / "run-link").string(), "f.txt"),
                             read_request(2, run_path, "to-g"),
                             read_request(3, run_path, "sub/../f.txt")});
    EXPECT_EQ(result.answer(1)["ok"]["path"], file);
    EXPECT_EQ(result.answer(2)["ok"]["path"], inner);
    EXPECT_EQ(result.answer(2)["ok"]["content"], "y");
    EXPECT_EQ(result.answer(3)["ok"]["path"], file);
}

TEST_F(ArtifactCommands, ThePreviewLimitAndTheReadCeilingAreSizes) {
    // This is 500 times 1,048,576 bytes. A file of exactly this size is still within the limit,
    // and one byte more is over it.
    constexpr std::uint64_t kLimit = 524'288'000;
    const std::string at_limit = put("at-limit.txt", "");
    fs::resize_file(at_limit, kLimit);  // sparse: zeros, so read whole and refused as binary
    const std::string over = put("over.pdf", "%PDF-");
    fs::resize_file(over, kLimit + 1);
    const std::string huge = put("huge.png", "\x89PNG\r\n\x1a\n");
    // One byte more than 2 to the power of 30. Request 5 lifts the preview limit and still fails,
    // while the PDF of kLimit + 1 bytes passes in request 3.
    fs::resize_file(huge, (std::uint64_t{1} << 30) + 1);
    const auto result = run({
        read_request(1, run_path, "at-limit.txt"),
        read_request(2, run_path, "over.pdf"),
        read_request(3, run_path, "over.pdf", true),
        read_request(4, run_path, "huge.png"),
        read_request(5, run_path, "huge.png", true),
    });
    EXPECT_EQ(raw_answer(result, 1),
              err_text("This file contains binary data. Open it with the system application or view it in the file manager."));
    EXPECT_EQ(raw_answer(result, 2),
              ok_text(object_text({{"path", over}, {"content", ""}, {"tooLarge", true}, {"bytes", kLimit + 1}})));
    EXPECT_EQ(raw_answer(result, 3),
              ok_text(object_text({{"path", over}, {"content", ""}, {"pdf", true}, {"bytes", kLimit + 1}})));
    EXPECT_EQ(result.answer(4)["ok"]["tooLarge"], true);
    // Lifting the preview limit does not lift the ceiling on what is read whole.
    EXPECT_EQ(raw_answer(result, 5), err_text("Failed to read the file."));
}

TEST_F(ArtifactCommands, PdfRangesAreTheBytesOnDisk) {
    std::string pdf = "%PDF-";
    // A fixed seed gives the same bytes on each run. Random content makes a range read from a
    // wrong offset show up, which repeated bytes could hide.
    std::mt19937 random(3);
    while (pdf.size() < 3'000'000) pdf.push_back(static_cast<char>(random()));
    put("doc.pdf", pdf);
    // The header decides for ranges, not the name: this text file is served, and a.pdf with its
    // wrong header is refused.
    put("notes.txt", "%PDF-12345");
    put("a.pdf", "%PDX-12345");
    const std::string big = put("big.pdf", "%PDF-");
    // Extending the file leaves zeros after the header without writing them out, so the last ten
    // bytes expected by request 12 are zero.
    fs::resize_file(big, 600'000'000);
    const std::uint64_t size = pdf.size();
    // Requests 3 to 5 probe the end of the file: an offset equal to the size gives no bytes, a
    // range running past the end is cut to the 10 bytes left, and an offset one past the size is
    // an error. Requests 6 and 7 show that the length is checked before the file is looked for,
    // and request 13 that the window is checked before the length.
    const auto result = run({
        chunk_request(1, run_path, "doc.pdf", 0, 1'048'576),
        chunk_request(2, run_path, "doc.pdf", 1'048'576, 1'048'576),
        chunk_request(3, run_path, "doc.pdf", size, 1),
        chunk_request(4, run_path, "doc.pdf", size - 10, 1'048'576),
        chunk_request(5, run_path, "doc.pdf", size + 1, 1),
        chunk_request(6, run_path, "missing.pdf", 0, 0),
        chunk_request(7, run_path, "missing.pdf", 0, 1'048'577),
        chunk_request(8, run_path, "doc.pdf", 7, 1),
        chunk_request(9, run_path, "notes.txt", 5, 100),
        chunk_request(10, run_path, "a.pdf", 0, 5),
        chunk_request(11, run_path, "big.pdf", 0, 5),
        chunk_request(12, run_path, "big.pdf", 599'999'990, 100, true),
        chunk_request(13, run_path, "../x.pdf", 0, 0, false, "other"),
        chunk_request(14, run_path, "../x.pdf", 0, 1),
    });
    // Request 14 points outside the run directory at a file that does not exist, and the answer is
    // the missing-file message, not the outside one.
    const std::pair<int, std::string> answers[] = {
        {1, bytes_text(pdf.substr(0, 1'048'576))},
        {2, bytes_text(pdf.substr(1'048'576, 1'048'576))},
        {3, bytes_text("")},
        {4, bytes_text(pdf.substr(size - 10))},
        {5, err_text("The PDF read range exceeds the file size.")},
        {6, err_text(kRangeRefused)},
        {7, err_text(kRangeRefused)},
        {8, bytes_text(pdf.substr(7, 1))},
        {9, bytes_text("12345")},
        {10, err_text(kNotPdf)},
        {11, err_text("The file exceeds the 500 MB preview limit. Select Open anyway to continue loading.")},
        {12, bytes_text(std::string(10, '\0'))},
        {13, err_text("This window cannot access local artifacts.")},
        {14, err_text(kMissing)},
    };
    for (const auto& [id, answer] : answers) EXPECT_EQ(raw_answer(result, id), answer) << id;
}

}  // namespace
}  // namespace veltrane::media
