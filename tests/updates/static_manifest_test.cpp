// The checks that tie a manifest to its one expected package, run over a
// profile of two platform keys (as a build for two architectures would
// have it), and the redirect rule of every updater request.
#include <gtest/gtest.h>

#include <functional>

#include "core/web/web_url.hpp"
#include "updates/redirect_policy.hpp"
#include "updates/static_manifest.hpp"

namespace veltrane::updates {
namespace {

using core::Json;

UpdaterSettings two_key_settings() {
    UpdaterSettings settings;
    settings.current_version = "0.7.2";
    settings.hosts = {"release.example", "api.example", "web.example", {"objects.example", "assets.example"}, "o/r"};
    settings.platform = {"Linux", {"linux-aarch64", "linux-x86_64"}, "linux-x86_64", "_linux.tar.gz"};
    return settings;
}

const std::string kUrl = "https://release.example/v1.4.0/Veltrane_1.4.0_linux.tar.gz";

UpdateRecord record(const Json& manifest) {
    UpdateRecord update;
    update.version = "1.4.0";
    update.download_url = *core::parse_web_url(kUrl);
    update.signature = "sig";
    update.raw_manifest = manifest;
    return update;
}

Json manifest() {
    return {{"version", "1.4.0"},
            {"platforms",
             {{"linux-aarch64", {{"url", kUrl}, {"signature", "sig"}}},
              {"linux-x86_64", {{"url", kUrl}, {"signature", "sig"}}}}}};
}

TEST(AcceptStaticUpdate, RefusesEveryLooseTie) {
    const auto settings = two_key_settings();
    struct Case {
        const char* name;
        std::function<void(UpdateRecord&)> change;
        std::string message;  // empty: accepted
    };
    const std::string url_mismatch = "The update package URL does not match the Cloudflare R2 release for this version.";
    const std::vector<Case> cases = {
        {"as built", [](UpdateRecord&) {}, ""},
        {"build metadata", [](UpdateRecord& u) { u.version = "1.4.0+7"; },
         "The Cloudflare R2 update manifest version is invalid."},
        {"not printed back", [](UpdateRecord& u) { u.version = "v1.4.0"; },
         "The Cloudflare R2 update manifest version is invalid."},
        {"other version's package", [](UpdateRecord& u) { u.version = "1.4.1"; }, url_mismatch},
        {"blank signature", [](UpdateRecord& u) { u.signature = "\u00a0 \n"; },
         "The update package has no signature. The update was rejected."},
        {"no platforms", [](UpdateRecord& u) { u.raw_manifest.erase("platforms"); },
         "The Cloudflare R2 update manifest is missing Linux platforms."},
        {"third platform", [](UpdateRecord& u) { u.raw_manifest["platforms"]["windows-x86_64"] = Json::object(); },
         "The Cloudflare R2 update manifest must contain only the Linux update packages."},
        {"one missing, two entries",
         [](UpdateRecord& u) {
             u.raw_manifest["platforms"].erase("linux-aarch64");
             u.raw_manifest["platforms"]["linux-riscv64"] = Json::object();
         },
         "The Cloudflare R2 update manifest is missing a Linux platform."},
        {"url not text", [](UpdateRecord& u) { u.raw_manifest["platforms"]["linux-aarch64"]["url"] = 5; },
         "The Cloudflare R2 update manifest is missing a package URL."},
        {"url of another host",
         [](UpdateRecord& u) {
             u.raw_manifest["platforms"]["linux-aarch64"]["url"] = "https://other.example/v1.4.0/Veltrane_1.4.0_linux.tar.gz";
         },
         url_mismatch},
        {"url not normalized",
         [](UpdateRecord& u) {
             u.raw_manifest["platforms"]["linux-aarch64"]["url"] = "https://RELEASE.example/v1.4.0/Veltrane_1.4.0_linux.tar.gz";
         },
         url_mismatch},
        {"url unparsable", [](UpdateRecord& u) { u.raw_manifest["platforms"]["linux-aarch64"]["url"] = "https://"; },
         "The Cloudflare R2 update URL is invalid."},
        {"signatures differ", [](UpdateRecord& u) { u.raw_manifest["platforms"]["linux-aarch64"]["signature"] = "sig "; },
         "The Cloudflare R2 update manifest signature does not match the Linux package."},
        {"signature missing", [](UpdateRecord& u) { u.raw_manifest["platforms"]["linux-x86_64"].erase("signature"); },
         "The Cloudflare R2 update manifest signature does not match the Linux package."},
        {"manifest version differs", [](UpdateRecord& u) { u.raw_manifest["version"] = "1.4.0 "; },
         "The Cloudflare R2 update manifest version does not match the updater response."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRecord update = record(manifest());
        c.change(update);
        const auto accepted = accept_static_update(settings, update);
        if (c.message.empty()) {
            ASSERT_TRUE(accepted) << accepted.error();
            EXPECT_EQ(accepted->print(), "1.4.0");
        } else {
            ASSERT_FALSE(accepted);
            EXPECT_EQ(accepted.error(), c.message);
        }
    }
}

TEST(GithubAssetUrl, MustBeTheRepositoryPathExactly) {
    const auto hosts = two_key_settings().hosts;
    EXPECT_TRUE(check_github_asset_url(hosts, "https://web.example/o/r/releases/tag/v1.4.0", "releases/tag/v1.4.0"));
    const std::string mismatch = "The GitHub update URL does not match the Veltrane repository or version.";
    for (const char* text : {"https://web.example/o/r/releases/tag/v1.4.0/", "https://web.example/O/r/releases/tag/v1.4.0",
                             "https://WEB.example/o/r/releases/tag/v1.4.0", "https://web.example:443/o/r/releases/tag/v1.4.0",
                             "https://web.example/o/r/releases/tag/v1.4.0?", "http://web.example/o/r/releases/tag/v1.4.0",
                             "https://web.example/o/r/releases/tag/v1.4.%30"}) {
        EXPECT_EQ(check_github_asset_url(hosts, text, "releases/tag/v1.4.0").error(), mismatch) << text;
    }
    EXPECT_EQ(check_github_asset_url(hosts, "releases/tag/v1.4.0", "releases/tag/v1.4.0").error(),
              "The GitHub update URL is invalid.");
}

TEST(StaticUpdateInfo, TakesTheDateAsTextNullOrNothing) {
    const auto settings = two_key_settings();
    const auto version = *parse_semver("1.4.0");
    for (const auto& [date, expected] : std::vector<std::pair<Json, std::optional<std::string>>>{
             {"2026-01-02", "2026-01-02"}, {nullptr, std::nullopt}}) {
        Json m = manifest();
        m["pub_date"] = date;
        const auto info = static_update_info(settings, record(m), version);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->date, expected);
        EXPECT_EQ(info->release_url, "https://web.example/o/r/releases/tag/v1.4.0");
    }
    EXPECT_FALSE(static_update_info(settings, record(manifest()), version)->date);
    Json numeric = manifest();
    numeric["pub_date"] = 20260102;
    EXPECT_EQ(static_update_info(settings, record(numeric), version).error(),
              "The Cloudflare R2 update manifest has an invalid publication date.");
}

TEST(UpdateRedirectPolicy, FollowsOnlyHttpsToTheFourHostsForFourHops) {
    const auto hosts = two_key_settings().hosts;
    const auto follows = [&hosts](const char* url, std::size_t requested) {
        return update_redirect_policy(hosts, *core::parse_web_url(url), requested).has_value();
    };
    for (const char* url : {"https://release.example/a", "https://web.example/a", "https://objects.example/a",
                            "https://assets.example:443/a"}) {
        EXPECT_TRUE(follows(url, 4)) << url;
    }
    for (const char* url : {"http://release.example/a", "https://release.example:8443/a", "https://u@release.example/a",
                            "https://:p@release.example/a", "https://api.example/a", "https://release.example.evil/a"}) {
        EXPECT_FALSE(follows(url, 1)) << url;
    }
    EXPECT_FALSE(follows("https://release.example/a", 5));
    EXPECT_EQ(update_redirect_policy(hosts, *core::parse_web_url("http://x/"), 1).error(),
              "Update redirect reached an unexpected endpoint");
}

}  // namespace
}  // namespace veltrane::updates
