// The whole update through the test build of veltrane-cmd running from a
// bundle in a temporary folder at 0.7.2: check, download, install and
// restart into a signed 0.7.3 package, and the install's refusals and
// failures, after which the same package installs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base64.hpp"
#include "core/json.hpp"
#include "runtime/lifecycle_change.hpp"
#include "support/test_support.hpp"
#include "updates/local_release_server.hpp"
#include "updates/minisign_keys.hpp"

namespace veltrane::testing {
namespace {

namespace fs = std::filesystem;
using core::Json;

const std::string kPackagePath = "/v0.7.3/Veltrane_0.7.3_linux-x86_64.tar.gz";

class UpdateInstallTest : public ::testing::Test {
protected:
    UpdateInstallTest() : keys(server.dir() / "key") {
        // The bundle this run installs over: the test build at 0.7.2.
        fs::create_directories(bundle / "bin");
        fs::copy_file(VELTRANE_CMD_TESTING_PATH, bundle / "bin" / "veltrane-cmd-testing");
        write_file(bundle / "bundle.json", R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
        // The new bundle's executable records how it was started.
        write_file(server.dir() / "veltrane-cmd-testing",
                   "#!/bin/sh\necho \"$$ $0 $*\" > \"$VELTRANE_TEST_RESTART_RECORD\"\n");
        fs::permissions(server.dir() / "veltrane-cmd-testing", fs::perms::owner_all);
    }

    // Packs and signs a 0.7.3 package whose bundle.json names `version`,
    // and serves it with the manifest that offers it.
    void publish(const std::string& bundle_version) {
        const fs::path out = server.dir() / "packed";
        const std::string pack = std::string(VELTRANE_TEST_DIR) + "/../scripts/pack-update-bundle " + bundle_version +
                                 " " + out.string() + " " + (server.dir() / "veltrane-cmd-testing").string() +
                                 " > /dev/null";
        ASSERT_EQ(std::system(pack.c_str()), 0);
        const fs::path package = server.dir() / "package.tar.gz";
        fs::rename(out / ("Veltrane_" + bundle_version + "_linux-x86_64.tar.gz"), package);
        const std::string url = "https://release.veltrane.test" + kPackagePath;
        const Json manifest = {{"version", "0.7.3"},
                               {"notes", "Faster starts"},
                               {"pub_date", "2026-01-02T03:04:05Z"},
                               {"platforms",
                                {{"linux-x86_64", {{"url", url}, {"signature", keys.signature_setting(package, "0.7.3")}}}}}};
        server.set_routes({{"release.veltrane.test/latest.json", {{"status", 200}, {"body", manifest.dump()}}},
                           {"release.veltrane.test" + kPackagePath, {{"status", 200}, {"body_file", package.string()}}}});
    }

    std::unique_ptr<UpdateCmd> start(const std::string& program) {
        return std::make_unique<UpdateCmd>(
            server,
            std::map<std::string, std::string>{{"VELTRANE_TEST_UPDATE_PUBKEY", keys.pubkey_setting()},
                                               {"VELTRANE_TEST_RESTART_RECORD", (server.dir() / "restart").string()}},
            program);
    }
    std::string installed_program() const { return (bundle / "bin" / "veltrane-cmd-testing").string(); }
    std::vector<std::string> bundle_folder() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(bundle.parent_path())) {
            names.push_back(item.path().filename().string());
        }
        return names;
    }

    LocalReleaseServer server;
    MinisignKeys keys;
    TempDir apps;
    fs::path bundle = apps.path() / "Veltrane";
};

TEST_F(UpdateInstallTest, ChecksDownloadsInstallsAndRestartsIntoTheNewBundle) {
    publish("0.7.3");
    auto cmd = start(installed_program());
    EXPECT_EQ(cmd->call("install_app_update"), Json({{"err", "Check for updates first."}}));
    EXPECT_EQ(cmd->call("check_app_update")["ok"]["version"], "0.7.3");
    EXPECT_EQ(cmd->call("install_app_update"), Json({{"err", "Download and verify the update package first."}}));
    EXPECT_EQ(cmd->call("download_app_update", {{"onEvent", {{"channel", 7}}}}), Json({{"ok", nullptr}}));
    ASSERT_GE(cmd->channel_messages.size(), 3u);
    const auto package_size = fs::file_size(server.dir() / "package.tar.gz");
    EXPECT_EQ(cmd->channel_messages.front()["message"],
              R"({"event":"Started","data":{"contentLength":)" + std::to_string(package_size) + "}}");
    EXPECT_EQ(cmd->channel_messages.back()["message"], R"({"event":"Finished"})");

    EXPECT_EQ(cmd->call("install_app_update"), Json({{"ok", nullptr}}));
    EXPECT_EQ(read_file(bundle / "bundle.json"), "{\"identifier\":\"dev.veltrane.app\",\"version\":\"0.7.3\"}\n");
    EXPECT_EQ(bundle_folder(), std::vector<std::string>{"Veltrane"});  // no staging folder remains
    EXPECT_EQ(cmd->call("install_app_update"), Json({{"err", "The update is already installed. Restart Veltrane."}}));
    EXPECT_EQ(cmd->call("check_app_update"),
              Json({{"err", "The update is already installed. Restart Veltrane before checking for updates again."}}));
    EXPECT_EQ(cmd->call("download_app_update", {{"onEvent", {{"channel", 8}}}}),
              Json({{"err", "Check for updates and select an available update first."}}));

    const int pid = cmd->pid();
    cmd->send("restart_app_after_update", 99);
    const fs::path record = server.dir() / "restart";
    eventually([&] { return fs::exists(record) && !read_file(record).empty(); }, std::chrono::seconds(10));
    EXPECT_EQ(read_file(record), std::to_string(pid) + " " + installed_program() + " \n");
    EXPECT_EQ(server.requested_targets(),
              (std::vector<std::string>{"release.veltrane.test/latest.json", "release.veltrane.test" + kPackagePath}));
}

TEST_F(UpdateInstallTest, RefusesOutsideABundleAndRetriesAFailedPackage) {
    publish("0.7.4");  // signed for 0.7.3, but its bundle says otherwise
    auto outside = start(VELTRANE_CMD_TESTING_PATH);
    EXPECT_EQ(outside->call("install_app_update"), Json({{"err", "Install updates from the installed Veltrane bundle."}}));

    auto cmd = start(installed_program());
    ASSERT_EQ(cmd->call("check_app_update")["ok"]["version"], "0.7.3");
    ASSERT_EQ(cmd->call("download_app_update", {{"onEvent", {{"channel", 1}}}}), Json({{"ok", nullptr}}));
    const std::string before = read_file(bundle / "bin" / "veltrane-cmd-testing");
    const Json failed = {{"err", "Update installation failed. The downloaded update package can be retried: The update "
                                 "package is not version 0.7.3"}};
    EXPECT_EQ(cmd->call("install_app_update"), failed);
    EXPECT_EQ(cmd->call("install_app_update"), failed);  // the same package, tried again
    EXPECT_EQ(read_file(bundle / "bundle.json"), R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    EXPECT_EQ(read_file(bundle / "bin" / "veltrane-cmd-testing"), before);
    EXPECT_EQ(bundle_folder(), std::vector<std::string>{"Veltrane"});
}

// A refused write proves nothing as root: there the program runs as nobody
// through setpriv, owning the bundle but not the folder that holds it.
TEST_F(UpdateInstallTest, AnUnwritableFolderKeepsTheBundleAndTheSamePackageInstallsOnceWritable) {
    publish("0.7.3");
    const bool as_root = ::geteuid() == 0;
    std::string program = installed_program();
    if (as_root) {
        if (std::system("command -v setpriv > /dev/null") != 0) {
            GTEST_SKIP() << "setpriv (util-linux) is needed to run the install as an unprivileged user";
        }
        const fs::path wrapper = server.dir() / "as-nobody";
        write_file(wrapper, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups " + program + "\n");
        fs::permissions(wrapper, fs::perms::owner_all);
        program = wrapper.string();
        fs::create_directories(server.dir() / "data");
        for (const fs::path& own : {server.dir() / "data", bundle, bundle / "bin", bundle / "bin" / "veltrane-cmd-testing",
                                    bundle / "bundle.json"}) {
            ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0) << own;
        }
        for (const fs::path& pass : {server.dir(), apps.path()}) {
            fs::permissions(pass, fs::perms::group_exec | fs::perms::others_exec | fs::perms::others_read,
                            fs::perm_options::add);
        }
    } else {
        fs::permissions(apps.path(), fs::perms::owner_write, fs::perm_options::remove);
    }
    auto cmd = start(program);
    ASSERT_EQ(cmd->call("check_app_update")["ok"]["version"], "0.7.3");
    ASSERT_EQ(cmd->call("download_app_update", {{"onEvent", {{"channel", 1}}}}), Json({{"ok", nullptr}}));
    const std::string executable = read_file(bundle / "bin" / "veltrane-cmd-testing");
    EXPECT_EQ(cmd->call("install_app_update"),
              Json({{"err", "Update installation failed. The downloaded update package can be retried: Could not stage "
                            "the update beside the bundle: Permission denied (os error 13)"}}));
    EXPECT_EQ(read_file(bundle / "bundle.json"), R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    EXPECT_EQ(read_file(bundle / "bin" / "veltrane-cmd-testing"), executable);
    EXPECT_EQ(bundle_folder(), std::vector<std::string>{"Veltrane"});

    if (as_root) {
        ASSERT_EQ(::chown(apps.path().c_str(), 65534, 65534), 0);
    } else {
        fs::permissions(apps.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    EXPECT_EQ(cmd->call("install_app_update"), Json({{"ok", nullptr}}));
    EXPECT_EQ(read_file(bundle / "bundle.json"), "{\"identifier\":\"dev.veltrane.app\",\"version\":\"0.7.3\"}\n");
    EXPECT_EQ(bundle_folder(), std::vector<std::string>{"Veltrane"});
}

TEST_F(UpdateInstallTest, RefusesWhileATurnIsLiveAndInstallsOnceItStopped) {
    publish("0.7.3");
    auto cmd = start(installed_program());
    ASSERT_EQ(cmd->call("check_app_update")["ok"]["version"], "0.7.3");
    ASSERT_EQ(cmd->call("download_app_update", {{"onEvent", {{"channel", 1}}}}), Json({{"ok", nullptr}}));
    const Json runtime = {{"id", "shell"}, {"name", "Shell"}, {"executable", "/bin/sh"}, {"adapter", "generic"},
                          {"enabled", true}, {"args", {"-c", "{prompt}"}}};
    const Json request = {{"taskId", "task-1"}, {"runId", "run-1"},       {"memberId", "m1"},
                          {"runtime", runtime}, {"model", ""},            {"directory", apps.path().string()},
                          {"prompt", "sleep 30"}};
    ASSERT_EQ(cmd->call("start_run", {{"request", request}}), Json({{"ok", nullptr}}));

    EXPECT_EQ(cmd->call("install_app_update"), Json({{"err", std::string(runtime::kTurnsStillLive)}}));
    EXPECT_EQ(read_file(bundle / "bundle.json"), R"({"identifier":"dev.veltrane.app","version":"0.7.2"})");
    EXPECT_EQ(bundle_folder(), std::vector<std::string>{"Veltrane"});

    // The refusal held nothing: once the turn has stopped, the same package installs.
    ASSERT_EQ(cmd->call("stop_run", {{"runId", "run-1"}, {"memberId", nullptr}}), Json({{"ok", nullptr}}));
    Json installed;
    for (int i = 0; i < 200; ++i) {
        installed = cmd->call("install_app_update");
        if (installed != Json({{"err", std::string(runtime::kTurnsStillLive)}})) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(installed, Json({{"ok", nullptr}}));
    EXPECT_EQ(read_file(bundle / "bundle.json"), "{\"identifier\":\"dev.veltrane.app\",\"version\":\"0.7.3\"}\n");
}

}  // namespace
}  // namespace veltrane::testing
