// The asset scheme serves the background images below the data directory and
// nothing else: no other directory, no "..", no link below the scope.
#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/context/asset_scope.hpp"
#include "support/test_support.hpp"

namespace veltrane::shell {
namespace {

// One file in the tree may be served; the other files and links each stand for a different way of
// getting out of the scope directory.
TEST(AssetScope, ServesOnlyPlainFilesBelowTheScopeDirectory) {
    testing::TempDir data;
    const auto backgrounds = data.path() / "appearance" / "backgrounds";
    std::filesystem::create_directories(backgrounds / "id1");
    // The name begins with "backgrounds", so a check that only compared the leading characters of
    // the path would let this directory through.
    std::filesystem::create_directories(data.path() / "appearance" / "backgrounds-other");
    testing::write_file(backgrounds / "id1" / "sky.png", "png!");
    testing::write_file(data.path() / "workspace.sqlite3", "db");
    testing::write_file(data.path() / "appearance" / "backgrounds-other" / "x.png", "x");
    // The link's own path lies inside the scope and only its target lies outside, so the text of
    // the path cannot reveal it. The directory link below tests the same for a middle component.
    std::filesystem::create_symlink(data.path() / "workspace.sqlite3", backgrounds / "id1" / "link.png");
    std::filesystem::create_directory_symlink(data.path(), backgrounds / "up");

    const std::vector<std::string> scope{"$APPDATA/appearance/backgrounds/**"};
    const std::string base = backgrounds.string();
    struct Case {
        std::string path;
        int status;  // 0: served
    };
    // A well-formed path below the scope that leads to no plain file gets 404; a path outside it,
    // through a link or in an unclean form gets 403. The forms with "/./" and "//" are refused
    // although they lead to sky.png, and the three ".." climb from id1 to the data directory,
    // where the database lies.
    const Case cases[] = {
        {base + "/id1/sky.png", 0},
        {base + "/id1/missing.png", 404},
        {base + "/id1", 404},
        {base + "/id1/link.png", 403},
        {base + "/up/workspace.sqlite3", 403},
        {base + "/id1/../../../workspace.sqlite3", 403},
        {base + "/./id1/sky.png", 403},
        {base + "//id1/sky.png", 403},
        {base, 403},
        {data.path().string() + "/workspace.sqlite3", 403},
        {data.path().string() + "/appearance/backgrounds-other/x.png", 403},
        {"relative/sky.png", 403},
    };
    for (const auto& c : cases) {
        auto opened = open_in_asset_scope(scope, data.path(), c.path);
        if (c.status == 0) {
            ASSERT_TRUE(opened) << c.path << ": " << opened.error().text;
            EXPECT_EQ(opened->size, 4u);
            // The buffer is larger than the file, so a result of 4 shows that the descriptor
            // stands at the start and the file ends where size says.
            char buffer[8] = {};
            EXPECT_EQ(::read(opened->fd.get(), buffer, sizeof buffer), 4);
        } else {
            ASSERT_FALSE(opened) << c.path;
            EXPECT_EQ(opened.error().status, c.status) << c.path;
        }
    }
}

// The data directory is passed as home/linked, while the files really lie under home/real. Both
// spellings of the background's path have to be served, although the canonical one does not begin
// with the directory that was passed in.
TEST(AssetScope, ServesTheCanonicalPathWhenTheDataDirectoryIsReachedThroughALink) {
    testing::TempDir home;
    const auto real = home.path() / "real";
    const auto backgrounds = real / "appearance" / "backgrounds";
    std::filesystem::create_directories(backgrounds / "id1");
    testing::write_file(backgrounds / "id1" / "sky.png", "png!");
    testing::write_file(real / "workspace.sqlite3", "db");
    std::filesystem::create_symlink(real / "workspace.sqlite3", backgrounds / "id1" / "link.png");
    std::filesystem::create_directory_symlink(real, home.path() / "linked");

    const std::vector<std::string> scope{"$APPDATA/appearance/backgrounds/**"};
    // Resolved in full because the temporary directory's own path may contain links too.
    const auto canonical = std::filesystem::canonical(backgrounds).string();
    const std::string through_link = (home.path() / "linked" / "appearance" / "backgrounds").string();
    // Accepting a link above the scope must not loosen the rules below it: link.png, the climb
    // with ".." and the database's canonical path stay refused.
    const std::pair<std::string, int> cases[] = {
        {canonical + "/id1/sky.png", 0},
        {through_link + "/id1/sky.png", 0},
        {canonical + "/id1/link.png", 403},
        {canonical + "/id1/../../../workspace.sqlite3", 403},
        {std::filesystem::canonical(real).string() + "/workspace.sqlite3", 403},
    };
    for (const auto& [path, status] : cases) {
        auto opened = open_in_asset_scope(scope, home.path() / "linked", path);
        if (status == 0) {
            EXPECT_TRUE(opened) << path << ": " << opened.error().text;
        } else {
            ASSERT_FALSE(opened) << path;
            EXPECT_EQ(opened.error().status, status) << path;
        }
    }
}

}  // namespace
}  // namespace veltrane::shell
