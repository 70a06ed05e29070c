// check_app_update end to end: the test build of veltrane-cmd against the
// local HTTPS release hosts, the static manifest first and the releases
// list as its fallback, with every request logged by the server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/test_support.hpp"
#include "updates/local_release_server.hpp"

namespace veltrane::testing {
namespace {

using core::Json;

constexpr const char* kStatic = "release.veltrane.test/latest.json";
const std::string kWeb = "https://web.veltrane.test/veltrane-dev/veltrane/";

std::string list_page(int page) {
    return "api.veltrane.test/repos/veltrane-dev/veltrane/releases?per_page=100&page=" + std::to_string(page);
}
std::string package_url(const std::string& version) {
    return "https://release.veltrane.test/v" + version + "/Veltrane_" + version + "_linux-x86_64.tar.gz";
}
Json manifest(const std::string& version, const std::string& url, const std::string& signature = "c2lnbmF0dXJl") {
    return {{"version", version},
            {"notes", "Faster starts"},
            {"pub_date", "2026-01-02T03:04:05Z"},
            {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
}
Json ok(const std::string& text) { return {{"status", 200}, {"body", text}}; }
Json json_ok(const Json& value) { return ok(value.dump()); }
Json redirect(const std::string& location) { return {{"status", 302}, {"headers", {{"Location", location}}}}; }

// A release of the list with its own manifest asset and package.
Json release(const std::string& tag) {
    const std::string download = kWeb + "releases/download/" + tag + "/";
    const std::string version = tag.substr(1);
    return {{"tag_name", tag},
            {"draft", false},
            {"html_url", kWeb + "releases/tag/" + tag},
            {"body", "notes of " + tag},
            {"published_at", "2026-02-03T04:05:06Z"},
            {"assets",
             {{{"name", "latest.json"}, {"browser_download_url", download + "latest.json"}, {"state", "uploaded"}},
              {{"name", "Veltrane_" + version + "_linux-x86_64.tar.gz"},
               {"browser_download_url", download + "Veltrane_" + version + "_linux-x86_64.tar.gz"},
               {"state", "uploaded"}}}}};
}
std::string release_manifest_route(const std::string& tag) {
    return "web.veltrane.test/veltrane-dev/veltrane/releases/download/" + tag + "/latest.json";
}
Json release_manifest(const std::string& tag, const std::string& version) {
    return manifest(version, kWeb + "releases/download/" + tag + "/Veltrane_" + version + "_linux-x86_64.tar.gz");
}
Json old_releases(int count, int from = 0) {
    Json page = Json::array();
    for (int i = 0; i < count; ++i) page.push_back(release("v0.1." + std::to_string(from + i)));
    return page;
}

const std::string kStaticMissing =
    "Could not read or verify the Cloudflare R2 update manifest: the manifest request failed with status: 404 Not Found";
std::string joined(const std::string& first, const std::string& second) {
    return "Cloudflare R2 update check failed first (" + first + "). " + second;
}
const std::string kNoReleases =
    "No public Veltrane GitHub Releases were found. Check the network and repository availability.";

class UpdateCheckTest : public ::testing::Test {
protected:
    Json check(const Json& routes) {
        server.set_routes(routes);
        server.clear_log();
        write_file(server.stderr_path(), "");
        UpdateCmd cmd(server);
        return cmd.call("check_app_update");
    }

    LocalReleaseServer server;
};

TEST_F(UpdateCheckTest, TheStaticManifestDecidesWithoutTheList) {
    struct Case {
        const char* name;
        Json manifest;
        Json answer;
    };
    const std::vector<Case> cases = {
        {"same version", manifest("0.7.2", package_url("0.7.2")), {{"ok", {{"currentVersion", "0.7.2"}}}}},
        {"older version offered",
         manifest("0.7.1", package_url("0.7.1")),
         {{"ok",
           {{"currentVersion", "0.7.2"},
            {"version", "0.7.1"},
            {"notes", "Faster starts"},
            {"releaseUrl", kWeb + "releases/tag/v0.7.1"},
            {"date", "2026-01-02T03:04:05Z"}}}}},
        {"numeric date", [] {
             Json m = manifest("0.7.3", package_url("0.7.3"));
             m["pub_date"] = 1700000000;
             return m;
         }(),
         {{"err", "The Cloudflare R2 update manifest has an invalid publication date."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check({{kStatic, json_ok(c.manifest)}}), c.answer);
        EXPECT_EQ(server.requested_targets(), std::vector<std::string>{kStatic});
    }
}

TEST_F(UpdateCheckTest, ARefusedManifestFallsBackToTheListAfterOneLine) {
    struct Case {
        const char* name;
        Json static_route;
        std::string message;
    };
    const std::string mismatch = "The update package URL does not match the Cloudflare R2 release for this version.";
    const std::string bad_redirect =
        "Could not read or verify the Cloudflare R2 update manifest: Update redirect reached an unexpected endpoint";
    Json third = manifest("0.7.3", package_url("0.7.3"));
    third["platforms"]["windows-x86_64"] = third["platforms"]["linux-x86_64"];
    Json other_platform = manifest("0.7.3", package_url("0.7.3"));
    other_platform["platforms"] = {{"linux-aarch64", other_platform["platforms"]["linux-x86_64"]}};
    const std::vector<Case> cases = {
        {"build metadata", json_ok(manifest("0.7.3+7", package_url("0.7.3+7"))),
         "The Cloudflare R2 update manifest version is invalid."},
        {"query", json_ok(manifest("0.7.3", package_url("0.7.3") + "?x=1")), mismatch},
        {"other host",
         json_ok(manifest("0.7.3", "https://objects.veltrane.test/v0.7.3/Veltrane_0.7.3_linux-x86_64.tar.gz")),
         mismatch},
        {"other case",
         json_ok(manifest("0.7.3", "https://release.veltrane.test/v0.7.3/veltrane_0.7.3_linux-x86_64.tar.gz")),
         mismatch},
        {"blank signature", json_ok(manifest("0.7.3", package_url("0.7.3"), " \t ")),
         "The update package has no signature. The update was rejected."},
        {"third platform", json_ok(third), "The Cloudflare R2 update manifest must contain only the Linux update packages."},
        {"running platform missing", json_ok(other_platform),
         "Could not read or verify the Cloudflare R2 update manifest: the platform linux-x86_64 was not found in the "
         "manifest"},
        {"to http", redirect("http://release.veltrane.test/latest.json"), bad_redirect},
        {"to port 8443", redirect("https://release.veltrane.test:8443/latest.json"), bad_redirect},
        {"with credentials", redirect("https://user:secret@release.veltrane.test/latest.json"), bad_redirect},
        {"to another host", redirect("https://elsewhere.veltrane.test/latest.json"), bad_redirect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check({{kStatic, c.static_route}, {list_page(1), {{"status", 404}}}}),
                  Json({{"err", joined(c.message, kNoReleases)}}));
        const std::string line = "Cloudflare R2 update check failed; falling back to GitHub Releases: " + c.message + "\n";
        EXPECT_EQ(read_file(server.stderr_path()), line);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1]["host"].get<std::string>() + requests[1]["target"].get<std::string>(), list_page(1));
        EXPECT_EQ(requests[1]["watched_bytes"], line.size());  // the line came before the list request
    }
}

TEST_F(UpdateCheckTest, FourRedirectsAreFollowedAndAFifthFails) {
    const Json chain = {
        {kStatic, redirect("https://objects.veltrane.test/1")},
        {"objects.veltrane.test/1", redirect("/2")},  // relative: resolved against the hop
        {"objects.veltrane.test/2", redirect("https://assets.veltrane.test/3")},
        {"assets.veltrane.test/3", redirect("https://web.veltrane.test/4")},
        {"web.veltrane.test/4", json_ok(manifest("0.7.2", package_url("0.7.2")))},
        {list_page(1), {{"status", 404}}},
    };
    EXPECT_EQ(check(chain), Json({{"ok", {{"currentVersion", "0.7.2"}}}}));
    EXPECT_EQ(server.requested_targets().size(), 5u);

    Json longer = chain;
    longer["web.veltrane.test/4"] = redirect("https://web.veltrane.test/5");
    longer["web.veltrane.test/5"] = json_ok(manifest("0.7.2", package_url("0.7.2")));
    EXPECT_EQ(check(longer),
              Json({{"err", joined("Could not read or verify the Cloudflare R2 update manifest: Update redirect reached "
                                   "an unexpected endpoint",
                                   kNoReleases)}}));
    EXPECT_EQ(server.requested_targets().size(), 6u);  // five hops, then the list
}

TEST_F(UpdateCheckTest, TheListIsReadPageByPageWithinItsLimits) {
    Json routes = {{kStatic, {{"status", 404}}}};
    for (int page = 1; page <= 9; ++page) routes[list_page(page)] = json_ok(old_releases(100, page * 100));
    Json last = old_releases(98, 1000);
    last.push_back(release("v0.9.0"));
    routes[list_page(10)] = json_ok(last);
    routes[release_manifest_route("v0.9.0")] = json_ok(release_manifest("v0.9.0", "0.9.0"));
    const Json answer = check(routes);
    EXPECT_EQ(answer["ok"]["version"], "0.9.0") << answer;
    EXPECT_EQ(server.requested_targets().size(), 12u);  // static, ten pages, the release's manifest

    routes[list_page(10)] = json_ok(old_releases(100, 1000));
    EXPECT_EQ(check(routes), Json({{"err", joined(kStaticMissing, "The GitHub Release count exceeds the update check "
                                                                  "range. The latest version could not be confirmed.")}}));

    routes[list_page(1)] = json_ok(old_releases(99));
    EXPECT_EQ(check(routes), Json({{"ok", {{"currentVersion", "0.7.2"}}}}));
    EXPECT_EQ(server.requested_targets().size(), 2u);

    std::string exact = Json::array({release("v0.8.0")}).dump();
    exact.resize(4194304, ' ');
    routes[list_page(1)] = {{"status", 200}, {"body_file", server.write_body("exact.json", exact).string()}};
    routes[release_manifest_route("v0.8.0")] = json_ok(release_manifest("v0.8.0", "0.8.0"));
    EXPECT_EQ(check(routes)["ok"]["version"], "0.8.0");
    routes[list_page(1)] = {{"status", 200}, {"body_file", server.write_body("over.json", exact + " ").string()}};
    EXPECT_EQ(check(routes), Json({{"err", joined(kStaticMissing, "GitHub update information exceeds the safe size "
                                                                  "limit. The update check did not complete.")}}));
}

TEST_F(UpdateCheckTest, ListStatusesFollowTheRateLimitRules) {
    const std::string rate = "The GitHub Releases fallback reached the rate limit. Try again later";
    const std::string failed_403 = "The GitHub update check failed (HTTP 403). Try again later.";
    struct Case {
        const char* name;
        Json route;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"403 remaining 0",
         {{"status", 403}, {"headers", {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "1767225600"}}}},
         rate + " (rate limit resets at Unix 1767225600)"},
        {"403 remaining 00", {{"status", 403}, {"headers", {{"x-ratelimit-remaining", "00"}}}}, failed_403},
        {"403 without remaining", {{"status", 403}}, failed_403},
        {"429 without reset", {{"status", 429}}, rate},
        {"301 not followed", {{"status", 301}, {"headers", {{"Location", "https://api.veltrane.test/elsewhere"}}}},
         "The GitHub update check failed (HTTP 301). Try again later."},
        {"invalid data", ok("[{\"tag_name\":\"v1.0.0\",\"tag_name\":\"v1.0.0\"}]"),
         "GitHub returned invalid Release data. The update check did not complete."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check({{kStatic, {{"status", 404}}}, {list_page(1), c.route}}),
                  Json({{"err", joined(kStaticMissing, c.message)}}));
        EXPECT_EQ(server.requested_targets().size(), 2u);
    }
}

TEST_F(UpdateCheckTest, TheNewestQualifyingReleaseIsCheckedAgainstItsOwnManifest) {
    const std::string url_mismatch = "The GitHub update URL does not match the Veltrane repository or version.";
    const Json up_to_date = {{"ok", {{"currentVersion", "0.7.2"}}}};
    auto with = [](Json r, const std::string& key, Json value) {
        r[key] = std::move(value);
        return r;
    };
    Json duplicate = release("v0.9.0");
    duplicate["assets"].push_back(duplicate["assets"][0]);
    Json not_uploaded = release("v0.9.0");
    not_uploaded["assets"][0]["state"] = "open";
    struct Case {
        const char* name;
        Json releases;
        Json manifest;  // of the release `tag`, when it is read
        Json answer;     // null: the pre-release is offered
        std::string tag = "v0.9.0";
    };
    const Json good_manifest = release_manifest("v0.9.0", "0.9.0");
    const std::vector<Case> cases = {
        {"tags not of our form",
         {with(release("v0.9.0"), "tag_name", "0.9.0"), with(release("v0.9.0"), "tag_name", "V0.9.0"),
          with(release("v0.9.0"), "tag_name", "v0.9"), with(release("v0.9.0"), "tag_name", "v0.9.0+7")},
         good_manifest, up_to_date},
        {"draft and unpublished",
         {with(release("v0.9.0"), "draft", true), with(release("v0.9.0"), "published_at", nullptr)},
         good_manifest, up_to_date},
        {"lowest listed first", {release("v0.8.0"), release("v0.9.0"), release("v0.7.2")}, good_manifest,
         {{"ok",
           {{"currentVersion", "0.7.2"},
            {"version", "0.9.0"},
            {"notes", "notes of v0.9.0"},
            {"releaseUrl", kWeb + "releases/tag/v0.9.0"},
            {"date", "2026-02-03T04:05:06Z"}}}}},
        {"pre-release", {release("v0.9.0-rc.1")}, release_manifest("v0.9.0-rc.1", "0.9.0-rc.1"), Json(), "v0.9.0-rc.1"},
        {"duplicate manifests", {duplicate, release("v0.8.0")}, good_manifest,
         {{"err", "The GitHub Release contains duplicate update manifests. Check the release assets."}}},
        {"manifest not uploaded", {not_uploaded}, good_manifest, up_to_date},
        {"html_url with a slash", {with(release("v0.9.0"), "html_url", kWeb + "releases/tag/v0.9.0/")}, good_manifest,
         {{"err", url_mismatch}}},
        {"html_url in other case",
         {with(release("v0.9.0"), "html_url", "https://web.veltrane.test/Veltrane-dev/veltrane/releases/tag/v0.9.0")},
         good_manifest, {{"err", url_mismatch}}},
        {"manifest of another version", {release("v0.9.0")}, release_manifest("v0.9.0", "0.9.1"),
         {{"err", "The update manifest version does not match the GitHub Release tag. The update was rejected."}}},
        {"package of another release", {release("v0.9.0")},
         manifest("0.9.0", kWeb + "releases/download/v0.8.0/Veltrane_0.9.0_linux-x86_64.tar.gz"),
         {{"err", "The update manifest does not reference the Linux update package from the same GitHub Release."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = check({{kStatic, {{"status", 404}}},
                                   {list_page(1), json_ok(c.releases)},
                                   {release_manifest_route(c.tag), json_ok(c.manifest)}});
        if (c.answer.is_null()) {
            EXPECT_EQ(answer["ok"]["version"], "0.9.0-rc.1") << answer;
        } else {
            EXPECT_EQ(answer, c.answer);
        }
    }
}

TEST_F(UpdateCheckTest, OneCheckRunsAtATimeAndTheNextIsTakenAtOnce) {
    server.set_routes({{kStatic, {{"status", 200}, {"delay", 1.0}, {"body", manifest("0.7.2", package_url("0.7.2")).dump()}}}});
    UpdateCmd cmd(server);
    cmd.send("check_app_update", 1);
    cmd.send("check_app_update", 2);
    const Json first = cmd.wait_answer(1);
    const Json second = cmd.wait_answer(2);
    const Json busy = {{"err", "An app update is in progress. Wait for the current operation to finish."}};
    const Json current = {{"ok", {{"currentVersion", "0.7.2"}}}};
    EXPECT_TRUE((first == busy && second == current) || (first == current && second == busy)) << first << second;
    // Sent the moment the earlier one answered.
    cmd.send("check_app_update", 3);
    EXPECT_EQ(cmd.wait_answer(3), current);
}

}  // namespace
}  // namespace veltrane::testing
