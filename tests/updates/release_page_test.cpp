// One page of the releases list, read strictly: the records' required keys
// and types, keys given twice, and keys not listed left alone.
#include <gtest/gtest.h>

#include <vector>

#include "updates/github_releases.hpp"

namespace veltrane::updates {
namespace {

const std::string kAsset = R"({"name":"latest.json","browser_download_url":"u","state":"uploaded","size":3})";

std::string page(const std::string& release_members) {
    return "[{" + release_members + "}]";
}
const std::string kRequired = R"("tag_name":"v1.0.0","draft":false,"html_url":"h","assets":[)" + kAsset + "]";

TEST(ReleasePage, ReadsTheListedKeysAndIgnoresTheRest) {
    const auto read = read_release_page(
        page(kRequired + R"(,"body":null,"published_at":"2026-01-01","author":{"login":"x","login":"y"},"id":7)"));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 1u);
    const GitHubRelease& release = read->front();
    EXPECT_EQ(release.tag_name, "v1.0.0");
    EXPECT_FALSE(release.body);
    EXPECT_EQ(release.published_at, "2026-01-01");
    ASSERT_EQ(release.assets.size(), 1u);
    EXPECT_TRUE(is_manifest_asset(release.assets[0]));
    EXPECT_TRUE(read_release_page(" [] \n"));
}

TEST(ReleasePage, RefusesWhatIsNotARelease) {
    for (const std::string& body : std::vector<std::string>{
             page(R"("draft":false,"html_url":"h","assets":[])"),                      // no tag
             page(kRequired + R"(,"draft":true)"),                                     // a key twice
             page(R"("tag_name":"v1","draft":"no","html_url":"h","assets":[])"),       // another type
             page(R"("tag_name":"v1","draft":false,"html_url":"h","assets":[{"name":"a","state":"uploaded"}])"),
             page(R"("tag_name":"v1","draft":false,"html_url":"h","assets":[],"body":5)"),
             R"([["v1",false,"h",null,null,[]]])",  // a record given as an array
             R"({"releases":[]})",
             "[] []",
         }) {
        EXPECT_FALSE(read_release_page(body)) << body;
    }
}

}  // namespace
}  // namespace veltrane::updates
