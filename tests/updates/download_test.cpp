// download_app_update in-process against the local HTTPS release host: the
// progress events, the signature check and what stays stored when a later
// download fails.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/web/web_url.hpp"
#include "support/test_support.hpp"
#include "updates/download_update.hpp"
#include "updates/local_release_server.hpp"
#include "updates/minisign_keys.hpp"

namespace veltrane::testing {
namespace {

using core::Json;

const std::string kRoute = "release.veltrane.test/v0.7.3/Veltrane_0.7.3_linux-x86_64.tar.gz";
const std::string kFailed = "The update package download or signature verification failed: ";

class DownloadTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, not in the order listed here. `server` has
    // to come before `keys`, whose files go into its directory, and `settings` has to come last
    // because it takes the server's port and the public key.
    DownloadTest() : keys(server.dir() / "key"), settings(server.updater_settings(keys.pubkey_setting())) {}

    // The pending update of 0.7.3, with the signature of `signed_bytes`
    // made as the release script makes it (or with `comment`).
    void pend(const std::string& signed_bytes, const std::string& version = "0.7.3") {
        // The file exists only so that the signing tool has something to sign. What the server
        // sends is set apart from it in download(), which is how a test makes the body differ from
        // the signed bytes.
        const auto file = server.write_body("signed", signed_bytes);
        updates::UpdateRecord update;
        // Stays 0.7.3 whatever `version` says, since `version` goes only into the signature's
        // comment. pend("package", "0.7.4") thus gives a signature that matches the bytes but
        // names another version.
        update.version = "0.7.3";
        update.download_url = *core::parse_web_url("https://" + kRoute);
        update.signature = keys.signature_setting(file, version);
        update.timeout = std::chrono::seconds(300);
        ASSERT_TRUE(updates::store_pending_update(updates, update));
    }
    // Clears `events` before the run, so afterwards they belong to the latest download alone.
    [[nodiscard]] std::expected<void, std::string> download(const Json& route) {
        server.set_routes({{kRoute, route}});
        events.clear();
        return updates::download_app_update(
            settings, updates, [this](std::string event) { events.push_back(event); }, spool.path());
    }
    // Returns a copy of the package handle; the result of lock_app_updates is a temporary that
    // ends with this statement, so the caller does not keep it.
    updates::UpdatePackage package() { return (*updates::lock_app_updates(updates))->package; }
    // The stored package's bytes, read by offset as the install reads them.
    std::string package_bytes() {
        const auto stored = package();
        std::string bytes(stored->size, '\0');
        // pread leaves the file's position alone, so the bytes can be read again. A failed or
        // short read gives a text that none of the expected packages equals.
        if (::pread(stored->file.get(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return "unreadable";
        return bytes;
    }

    TempDir spool;
    LocalReleaseServer server;
    MinisignKeys keys;
    updates::UpdaterSettings settings;
    updates::AppUpdates updates;
    std::vector<std::string> events;
};

TEST_F(DownloadTest, ReportsStartedOnceAChunkEachThenFinished) {
    pend("abcdefghi");
    ASSERT_TRUE(download({{"chunks", {"abc", "def", "ghi"}}}));
    // The length is the sum of the chunks, 3 + 3 + 3 = 9. The events are compared as text, so the
    // order of the JSON keys counts too.
    EXPECT_EQ(events, (std::vector<std::string>{R"({"event":"Started","data":{"contentLength":9}})",
                                                 R"({"event":"Progress","data":{"chunkLength":3}})",
                                                 R"({"event":"Progress","data":{"chunkLength":3}})",
                                                 R"({"event":"Progress","data":{"chunkLength":3}})",
                                                 R"({"event":"Finished"})"}));
    ASSERT_TRUE(package());
    EXPECT_EQ(package_bytes(), "abcdefghi");
    // The package went to a file with no name: nothing is left to clean up.
    EXPECT_TRUE(std::filesystem::is_empty(spool.path()));
    EXPECT_EQ(server.requests().back()["headers"]["accept"], "application/octet-stream");

    // Runs without a new pend(), so it also needs the pending update to outlast a successful
    // download. The length "abc" is no number, and Started then carries no contentLength at all.
    const auto unknown_length = download({{"chunks", {"abcdefghi"}}, {"length", "abc"}});
    ASSERT_TRUE(unknown_length) << unknown_length.error();
    EXPECT_EQ(events.front(), R"({"event":"Started","data":{}})");
}

TEST_F(DownloadTest, AnEmptySignedBodyStartsAfterVerification) {
    pend("");
    ASSERT_TRUE(download({{"body", ""}}));
    // No bytes means no Progress event. A known length of 0 is still reported, unlike an unknown
    // one, which is left out.
    EXPECT_EQ(events, (std::vector<std::string>{R"({"event":"Started","data":{"contentLength":0}})",
                                                 R"({"event":"Finished"})"}));
}

TEST_F(DownloadTest, AFailedDownloadKeepsTheEarlierPackage) {
    pend("package");
    ASSERT_TRUE(download({{"body", "package"}}));
    const auto first = package();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        Json route;
        std::string error;
    };
    // Signs the same bytes for the same version, so the key is the only thing wrong in that case.
    const MinisignKeys stranger(server.dir() / "stranger");
    // The first two cases work on the update pended above, which must therefore survive both the
    // success and the 404; the others pend their own. The length 1073741825 is 1024 * 1024 * 1024
    // + 1, one byte over the cap, though the body has only 7 bytes.
    const std::vector<Case> cases = {
        {"404", [] {}, {{"status", 404}}, kFailed + "Download request failed with status: 404 Not Found"},
        {"another key",
         [&] {
             auto state = updates::lock_app_updates(updates);
             (*state)->pending->signature =
                 stranger.signature_setting(server.write_body("stranger-signed", "package"), "0.7.3");
         },
         {{"body", "package"}}, kFailed + "the signature was made with another key"},
        {"another version's token", [&] { pend("package", "0.7.4"); }, {{"body", "package"}},
         kFailed + "the signature was not made for version 0.7.3"},
        {"a flipped byte", [&] { pend("package"); }, {{"body", "packagf"}},
         kFailed + "the signature does not match the package"},
        {"a truncated signature",
         [&] {
             pend("package");
             auto state = updates::lock_app_updates(updates);
             (*state)->pending->signature.resize(100);
         },
         {{"body", "package"}}, kFailed + "the signature is not a minisign signature"},
        {"over the cap", [&] { pend("package"); }, {{"body", "package"}, {"length", "1073741825"}},
         kFailed + "the update package exceeds 1024 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner braces end `state` before prepare() runs, because some of the cases call
            // lock_app_updates themselves.
            auto state = updates::lock_app_updates(updates);
            (*state)->package = first;  // as the earlier download left it
        }
        c.prepare();
        {
            // Set again after prepare(), which may have stored a new pending update. The
            // comparison below then depends on the download alone.
            auto state = updates::lock_app_updates(updates);
            (*state)->package = first;
        }
        const auto downloaded = download(c.route);
        ASSERT_FALSE(downloaded);
        EXPECT_EQ(downloaded.error(), c.error);
        EXPECT_EQ(package(), first);
        // Started and Progress may come before a failure, but Finished would tell the page that
        // the package is ready.
        EXPECT_TRUE(std::none_of(events.begin(), events.end(),
                                 [](const std::string& e) { return e == R"({"event":"Finished"})"; }));
    }
    // Looks at the last case only, as each download clears the events, so "over the cap" must stay
    // at the end of the table.
    EXPECT_TRUE(events.empty());  // over the cap: refused before the body was read
}

TEST_F(DownloadTest, NothingPendingIsRefusedAndADeafPageStillGetsThePackage) {
    // Nothing has been pended yet, and this refusal comes without the kFailed prefix.
    EXPECT_EQ(download({{"body", "x"}}).error(), "Check for updates and select an available update first.");
    pend("package");
    // Sets the route directly because download() would record the events. The callback returns
    // nothing, so the downloader cannot learn from it that the page is gone.
    server.set_routes({{kRoute, {{"chunks", {"pack", "age"}}}}});
    int sent = 0;
    ASSERT_TRUE(updates::download_app_update(
        settings, updates,
        [&sent](std::string) {
            if (++sent > 1) return;  // the page closed its channel after the first event
        },
        spool.path()));
    EXPECT_EQ(package_bytes(), "package");
}

}  // namespace
}  // namespace veltrane::testing
