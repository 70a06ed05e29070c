// open_external_url end to end through veltrane-cmd: a recording program is
// registered as the user's default browser (a desktop entry and the default
// handler for http and https, in the test's own XDG directories), so the
// test sees exactly the arguments the browser would get.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "core/json.hpp"
#include "shell/command_bench.hpp"
#include "support/test_support.hpp"

namespace veltrane::shell {
namespace {

namespace fs = std::filesystem;
using core::Json;
using namespace std::chrono_literals;

// The data directory holds the desktop entry, the recorder script and its records, and the config
// directory holds the default handlers. The empty directory takes the place of the system-wide
// ones, so a browser installed on the test machine is not found there.
class OpenLinkTest : public ::testing::Test {
protected:
    OpenLinkTest() {
        fs::create_directories(data_.path() / "applications");
        fs::create_directories(config_.path());
        fs::create_directories(records());
        // Each start writes its argument count and arguments, one per line, to a file of its own.
        testing::write_file(recorder(), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + records().string() +
                                            "/opened-$$.tmp\"\nmv \"" + records().string() + "/opened-$$.tmp\" \"" +
                                            records().string() + "/opened-$$\"\n");
        // The desktop entry starts the script directly, so it needs the execute permission.
        fs::permissions(recorder(), fs::perms::owner_all);
    }

    // Kept out of the constructor so that a test can also run with no browser registered. Both
    // files are needed: the entry says how to start the recorder, and the list makes it the
    // default for the two schemes. The %u in Exec stands for a single link.
    void register_browser() {
        testing::write_file(data_.path() / "applications" / "link-recorder.desktop",
                            "[Desktop Entry]\nType=Application\nName=Link recorder\nExec=" + recorder().string() +
                                " %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        testing::write_file(config_.path() / "mimeapps.list",
                            "[Default Applications]\nx-scheme-handler/http=link-recorder.desktop\n"
                            "x-scheme-handler/https=link-recorder.desktop\n");
    }

    // Sends all links in one run of the command program. Ids count from 1, so answer(n) belongs to
    // the n-th link.
    testing::CmdResult open(const std::vector<std::string>& links, const std::string& window = "main") {
        std::vector<std::string> requests;
        for (std::size_t i = 0; i < links.size(); ++i) {
            requests.push_back(core::write_json_compact(Json{{"id", static_cast<int>(i) + 1},
                                                             {"cmd", "open_external_url"},
                                                             {"window", window},
                                                             {"args", {{"url", links[i]}}}}));
        }
        // The bus address names a socket that does not exist and both display variables are empty,
        // so the opener has no running desktop session to turn to and depends on the files written
        // above.
        return testing::run_cmd(requests, {{"XDG_DATA_HOME", data_.path().string()},
                                           {"XDG_DATA_DIRS", empty_.path().string()},
                                           {"XDG_CONFIG_HOME", config_.path().string()},
                                           {"XDG_CONFIG_DIRS", empty_.path().string()},
                                           {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
                                           {"DISPLAY", ""},
                                           {"WAYLAND_DISPLAY", ""}});
    }

    // What the recorder was started with, once per start: argument lists.
    std::multiset<std::vector<std::string>> recorded(std::size_t expected_starts) {
        // A multiset, because separately started processes finish in no fixed order and two equal
        // starts must still count as two.
        std::multiset<std::vector<std::string>> starts;
        // Polls because the recorder may still be running after the command has answered. The
        // sleeps add up to about 10 seconds (1000 times 10 ms), after which whatever was found is
        // returned and the caller's comparison fails.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            // Each pass reads the whole directory again, so starts kept from the pass before would
            // be counted twice.
            starts.clear();
            for (const auto& entry : fs::directory_iterator(records())) {
                // The script writes under this name and then renames the file. Skipping it avoids
                // reading a half-written argument list.
                if (entry.path().extension() == ".tmp") continue;
                std::vector<std::string> lines;
                std::istringstream text(testing::read_file(entry.path()));
                for (std::string line; std::getline(text, line);) lines.push_back(line);
                starts.insert(lines);
            }
            // With 0 expected starts the first pass is enough, so there is no wait.
            if (starts.size() >= expected_starts) break;
            std::this_thread::sleep_for(10ms);
        }
        return starts;
    }

    fs::path recorder() const { return data_.path() / "recorder"; }
    fs::path records() const { return data_.path() / "records"; }

    testing::TempDir data_, config_, empty_;
};

TEST_F(OpenLinkTest, TheBrowserGetsTheNormalizedLinkAsItsOnlyArgument) {
    register_browser();
    // The second and third links share a host with a non-ASCII letter and are refused. The last
    // one is full of characters that a shell would act on, to show that it arrives as one literal
    // argument.
    const auto result = open({"HTTPS://EXAMPLE.COM", "https://Bücher.example/a b?", "https://bücher.example/ä?q=1;rm -rf",
                              "http://a", "https://example.com/$(touch${IFS}x)`id`;'\"*"});
    EXPECT_EQ(result.answer(1)["ok"], Json(nullptr));
    EXPECT_EQ(result.answer(2)["err"], "Only HTTP or HTTPS web links without login credentials can be opened.");
    EXPECT_EQ(result.answer(3)["err"], "Only HTTP or HTTPS web links without login credentials can be opened.");
    EXPECT_EQ(result.answer(4)["ok"], Json(nullptr));
    EXPECT_EQ(result.answer(5)["ok"], Json(nullptr));
    // The leading "1" is the argument count, so a link split at some character would show up as a
    // higher number. Scheme and host become lower case, and a missing path becomes "/". Braces,
    // backticks and the double quote are percent-encoded, while $, parentheses, the semicolon, the
    // single quote and * stay as they are.
    const std::multiset<std::vector<std::string>> expected = {
        {"1", "https://example.com/"},
        {"1", "http://a/"},
        {"1", "https://example.com/$(touch$%7BIFS%7Dx)%60id%60;'%22*"},
    };
    EXPECT_EQ(recorded(3), expected);
    EXPECT_FALSE(fs::exists(data_.path() / "x"));
}

TEST_F(OpenLinkTest, RefusedLinksAndOtherWindowsStartNothing) {
    register_browser();
    // The link itself is acceptable here, so the refusal comes from the window alone.
    const auto from_other = open({"https://example.com/"}, "settings");
    EXPECT_EQ(from_other.answer(1)["err"], "This window cannot open external links.");
    // One link for each reason: a login name, a scheme other than HTTP or HTTPS, and no host at
    // all.
    const auto refused = open({"https://user@example.com/", "file:///etc/passwd", "http://"});
    for (int id = 1; id <= 3; ++id) {
        EXPECT_EQ(refused.answer(id)["err"], "Only HTTP or HTTPS web links without login credentials can be opened.");
    }
    // Written by hand because open() can only send strings. The number 7 fails while the arguments
    // are decoded, with a message that names the argument and the command.
    const auto missing = testing::run_cmd({R"({"id":1,"cmd":"open_external_url","args":{"url":7}})"},
                                          {{"XDG_DATA_HOME", data_.path().string()}});
    EXPECT_EQ(missing.answer(1)["err"],
              "invalid args `url` for command `open_external_url`: invalid type: integer `7`, expected a string");
    EXPECT_TRUE(recorded(0).empty());
}

TEST_F(OpenLinkTest, WithoutABrowserTheLinkIsNotOpened) {
    // The recorder script exists, but no desktop entry or default handler points to it.
    const auto result = open({"https://example.com/"});
    EXPECT_EQ(result.answer(1)["err"], "Could not start the default browser.");
}

TEST(OpenLinkJob, AJobThatEndsWithoutAResultHasItsOwnAnswer) {
    testing::CommandBench bench;
    std::vector<std::string> handed_over;
    bench.env.open_url = [&](const std::string& link) -> std::expected<void, std::string> {
        handed_over.push_back(link);
        // Returning an error would be the ordinary way to report a failed start. An exception
        // leaves no result at all, and the command must still answer, with a message of its own.
        throw std::runtime_error("the opener broke down");
    };
    EXPECT_EQ(bench.call("open_external_url", {{"url", "https://EXAMPLE.com"}}),
              Json({{"err", "The link-opening task did not complete."}}));
    // The opener had already received the normalized link, so the exception came after validation.
    EXPECT_EQ(handed_over, std::vector<std::string>{"https://example.com/"});
}

}  // namespace
}  // namespace veltrane::shell
