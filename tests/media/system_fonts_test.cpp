// The system font list: through veltrane-cmd on a fontconfig configuration
// that names only the fixture fonts (made by fixtures/make-fonts.py), with
// the main-thread job dropped unrun (the test build's switch), and the
// main-thread rule itself.
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/one_shot.hpp"
#include "media/system_fonts.hpp"
#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using core::Json;

const std::string kListFonts = R"({"id":1,"cmd":"list_system_fonts"})";

TEST(SystemFonts, ListsEachFixtureFamilyOnceInByteOrder) {
    testing::TempDir dir;
    const fs::path config = dir.path() / "fonts.conf";
    testing::write_file(config, "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + std::string(VELTRANE_TEST_DIR) +
                                    "/media/fixtures/fonts</dir><cachedir>" + (dir.path() / "cache").string() +
                                    "</cachedir></fontconfig>\n");
    const auto result = testing::run_cmd(
        {kListFonts}, {{"XDG_DATA_HOME", (dir.path() / "data").string()}, {"FONTCONFIG_FILE", config.string()}});
    // Two files of "Fixture Sans" listed once, ".Hidden" left out, "ST" before
    // "Sk" and the non-ASCII initial last, the English of a localised name.
    const Json expected = {"Fixture Sans", "Mingti Fixture", "STFixture", "SkFixture", "\u00c9crit Fixture"};
    EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"ok", expected}})) << result.stderr_text;
}

TEST(SystemFonts, ADroppedMainThreadJobClosesTheChannel) {
    testing::TempDir dir;
    const auto result = testing::run_cmd(
        {kListFonts}, {{"XDG_DATA_HOME", dir.path().string()}, {"VELTRANE_TEST_DROP_MAIN_JOBS", "1"}},
        VELTRANE_CMD_TESTING_PATH);
    EXPECT_EQ(result.answer(1), Json({{"id", 1}, {"err", "receiving on a closed channel"}}));
}

TEST(SystemFonts, FontDiscoveryRefusesOtherThreads) {
    auto [sender, receiver] = core::one_shot_channel<FontList>();
    std::thread([sender = std::move(sender)]() mutable { list_font_families(std::move(sender)); }).join();
    EXPECT_EQ(receive_font_list(std::move(receiver)), FontList(std::unexpected("Font discovery requires the main thread")));
}

TEST(SystemFonts, EmptyNamesAreLeftOut) {
    EXPECT_EQ(tidy_font_families({"b", "", ".x", "B", "b"}), (std::vector<std::string>{"B", "b"}));
}

}  // namespace
}  // namespace veltrane::media
