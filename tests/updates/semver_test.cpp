// Semantic versions: what parses, that printing gives the text back, and
// the order in which the update check ranks releases.
#include <gtest/gtest.h>

#include "updates/semver.hpp"

namespace veltrane::updates {
namespace {

TEST(SemVer, ParsesStrictlyAndPrintsBack) {
    for (const char* text : {"0.7.2", "1.4.0-beta.2", "1.4.0+7", "1.0.0-rc.1+build.005", "1.0.0-0A.is.legal",
                             "18446744073709551615.0.0", "1.0.0-x-y-z.--"}) {
        const auto version = parse_semver(text);
        ASSERT_TRUE(version) << text;
        EXPECT_EQ(version->print(), text);
    }
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-01",
                             "1.2.3-", "1.2.3+", "1.2.3-a..b", "1.2.3+a..b", "1.2.3-a_b", " 1.2.3", "1.2.3 ",
                             "18446744073709551616.0.0", "1.2.-3", "1.2.3-\xc3\xa9"}) {
        EXPECT_FALSE(parse_semver(text)) << text;
    }
}

TEST(SemVer, EqualityTakesAllFiveParts) {
    EXPECT_EQ(*parse_semver("1.2.3-rc.1+7"), *parse_semver("1.2.3-rc.1+7"));
    EXPECT_NE(*parse_semver("1.2.3"), *parse_semver("1.2.3+7"));
    EXPECT_NE(*parse_semver("1.2.3"), *parse_semver("1.2.3-rc.1"));
}

TEST(SemVer, OrdersAsReleasesAreRanked) {
    // Each lower than the next.
    const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+10",
                               "1.0.0+a", "1.0.1", "1.2.0", "1.10.0", "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto lower = parse_semver(ascending[i]), higher = parse_semver(ascending[i + 1]);
        EXPECT_TRUE(compare_semver(*lower, *higher) < 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(compare_semver(*higher, *lower) > 0) << ascending[i + 1] << " > " << ascending[i];
    }
    EXPECT_TRUE(compare_semver(*parse_semver("1.0.0+1"), *parse_semver("1.0.0+1")) == 0);
}

}  // namespace
}  // namespace veltrane::updates
