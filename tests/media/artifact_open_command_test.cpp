// open_artifact through veltrane-cmd with a desktop of its own: temporary
// XDG directories whose default application for the listed types (and for
// folders) is a recording desktop entry, and for revealing a stand-in file
// manager on a private session bus.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::TempDir;
using testing::eventually;

const std::string kViewInFileManager = "View this file type in the file manager.";
const std::string kSystemCouldNotOpen = "The system could not open this file.";
const std::string kOpenNotRegular = "This path is not a regular file.";

std::string open_request(int id, const std::string& directory, const std::string& path, bool reveal) {
    return core::write_json_compact(
        {{"id", id}, {"cmd", "open_artifact"}, {"args", {{"directory", directory}, {"path", path}, {"reveal", reveal}}}});
}

std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> lines;
    // A log that does not exist yet counts as empty, so polling can begin before the first
    // application has written anything.
    std::istringstream text(fs::exists(file) ? testing::read_file(file) : "");
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// The lines a started application writes, once `count` have come (it runs
// on its own after the command answered).
std::vector<std::string> wait_for_lines(const fs::path& file, std::size_t count) {
    std::vector<std::string> lines;
    // When time runs out, the lines seen last are still returned, so the caller's comparison fails
    // and shows what did arrive.
    eventually(
        [&] {
            lines = lines_of(file);
            return lines.size() >= count;
        },
        std::chrono::seconds(10));
    // Applications started separately may write in any order, so the lines are sorted and a caller
    // with several has to sort its expected list too.
    std::ranges::sort(lines);
    return lines;
}

class OpenArtifact : public ::testing::Test {
protected:
    OpenArtifact() {
        fs::create_directories(run_dir / "folder");
        fs::create_directories(data / "applications");
        fs::create_directories(config);
        fs::create_directories(system_data);
        // The loop writes one line for each argument, so a path that was split on its way would
        // show up as extra lines.
        testing::write_file(recorder, "#!/bin/sh\nfor file; do printf '%s\\n' \"$file\" >> '" + opened.string() + "'; done\n");
        fs::permissions(recorder, fs::perms::owner_all);
        testing::write_file(data / "applications" / "recorder.desktop",
                            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                                " %F\nMimeType=text/markdown;inode/directory;\nNoDisplay=true\n");
        // Only Markdown and folders get a default application. PDFs are left out on purpose of the
        // refusal test, which needs an allowed type that nothing here opens.
        testing::write_file(config / "mimeapps.list",
                            "[Default Applications]\ntext/markdown=recorder.desktop\ninode/directory=recorder.desktop\n");
    }

    std::map<std::string, std::string> desktop_env(const std::string& bus) const {
        return {{"XDG_DATA_HOME", data.string()},
                {"XDG_CONFIG_HOME", config.string()},
                {"XDG_DATA_DIRS", system_data.string()},  // no application of the machine's own
                {"XDG_CONFIG_DIRS", system_data.string()},
                {"DBUS_SESSION_BUS_ADDRESS", bus}};
    }
    // A bus address where no bus listens: no file manager can be reached.
    std::string no_bus() const { return "unix:path=" + (dir.path() / "no-bus").string(); }

    std::string put(const std::string& name) {
        testing::write_file(run_dir / name, "x");
        return (fs::canonical(run_dir) / name).string();
    }

    // The paths below are built from dir, so it must be declared first. The constructor body runs
    // after all of them are set and creates the folders.
    TempDir dir;
    fs::path run_dir = dir.path() / "run";
    fs::path data = dir.path() / "data";
    fs::path config = dir.path() / "config";
    fs::path system_data = dir.path() / "system";
    fs::path recorder = dir.path() / "record";
    // Not created by the fixture: the file appears when the recorder first runs.
    fs::path opened = dir.path() / "opened.log";
};

TEST_F(OpenArtifact, ListedTypesReachTheirApplicationAsOneCanonicalPath) {
    // Three names that are easy to mishandle: an upper-case extension, one spelled with the Kelvin
    // sign (U+212A), whose lower case is a plain k, and a leading dash that a program could take
    // for an option.
    const std::vector<std::string> files = {put("a.MD"), put("notes.MAR\u212ADOWN"), put("-x.md")};
    const std::string run = run_dir.string();
    // A relative path through the folder, so that the path handed on is the canonical one.
    const auto result = testing::run_cmd({open_request(1, run, "a.MD", false),
                                          open_request(2, run, "notes.MAR\u212ADOWN", false),
                                          open_request(3, run, "folder/../-x.md", false)},
                                         desktop_env(no_bus()));
    for (int id = 1; id <= 3; ++id) EXPECT_EQ(result.answer(id), Json({{"id", id}, {"ok", nullptr}})) << id;
    std::vector<std::string> expected = files;
    std::ranges::sort(expected);
    EXPECT_EQ(wait_for_lines(opened, 3), expected);
}

TEST_F(OpenArtifact, OtherTypesFoldersAndTypesWithoutAnApplicationAreRefused) {
    for (const char* name : {"build.sh", "README", ".md", "report.pdf"}) put(name);
    const std::string run = run_dir.string();
    // Each case holds the path, the reveal flag and the expected message. The name ".md" has no
    // extension, so it is refused like README, and a folder is refused whether or not reveal is
    // set.
    const std::vector<std::pair<std::string, std::pair<bool, std::string>>> cases = {
        {"build.sh", {false, kViewInFileManager}},
        {"README", {false, kViewInFileManager}},
        {".md", {false, kViewInFileManager}},
        {"report.pdf", {false, kSystemCouldNotOpen}},  // allowed, but nothing opens PDFs here
        {"folder", {false, kOpenNotRegular}},
        {"folder", {true, kOpenNotRegular}},
    };
    std::vector<std::string> requests;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Ids start at 1 and follow the order of the cases, so that the loop below can find the
        // answer to case i under i + 1.
        requests.push_back(open_request(static_cast<int>(i + 1), run, cases[i].first, cases[i].second.first));
    }
    const auto result = testing::run_cmd(requests, desktop_env(no_bus()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int id = static_cast<int>(i + 1);
        EXPECT_EQ(result.answer(id), Json({{"id", id}, {"err", cases[i].second.second}})) << cases[i].first;
    }
    EXPECT_TRUE(lines_of(opened).empty());
}

TEST_F(OpenArtifact, RevealingWithoutAFileManagerOpensTheFolder) {
    // A .sh file may not be opened, yet revealing it succeeds: what the recorder receives is the
    // folder around it.
    put("build.sh");
    const auto result = testing::run_cmd({open_request(1, run_dir.string(), "build.sh", true)}, desktop_env(no_bus()));
    EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"ok", nullptr}}));
    EXPECT_EQ(wait_for_lines(opened, 1), std::vector<std::string>{fs::canonical(run_dir).string()});
}

TEST_F(OpenArtifact, RevealingAsksTheFileManagerOnTheSessionBus) {
    const std::string file = put("build.sh");
    const fs::path shown = dir.path() / "shown.log";
    // veltrane-cmd runs as the stand-in's child, once it owns its name on a bus of its own.
    const fs::path program = dir.path() / "on-private-bus";
    testing::write_file(program, "#!/bin/sh\nexec dbus-run-session -- '" + std::string(FAKE_FILE_MANAGER_PATH) + "' '" +
                                     shown.string() + "' '" + VELTRANE_CMD_PATH + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    // The address can stay empty because dbus-run-session sets the variable to its own bus for the
    // programs it starts.
    auto env = desktop_env("");
    const auto result = testing::run_cmd({open_request(1, run_dir.string(), "build.sh", true)}, env, program.string());
    EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"ok", nullptr}})) << result.stderr_text;
    EXPECT_EQ(lines_of(shown), std::vector<std::string>{"file://" + file});
    // An empty log shows that the file manager took the request and the fallback of opening the
    // folder was not used.
    EXPECT_TRUE(lines_of(opened).empty());
}

}  // namespace
}  // namespace veltrane::media
