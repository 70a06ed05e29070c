// The update tests' release hosts: a local HTTPS server (update_server.py)
// with a certificate authority made for the run, answering from routes the
// test sets, and the test build of veltrane-cmd pointed at it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/test_support.hpp"
#include "updates/updater_settings.hpp"

namespace veltrane::testing {

class LocalReleaseServer {
public:
    LocalReleaseServer();
    ~LocalReleaseServer();
    LocalReleaseServer(const LocalReleaseServer&) = delete;
    LocalReleaseServer& operator=(const LocalReleaseServer&) = delete;

    // Replaces every route: keys "host/path?query", values as update_server.py reads them.
    void set_routes(const core::Json& routes);
    // A file under the server's directory, for large bodies.
    std::filesystem::path write_body(const std::string& name, std::string_view bytes);
    // Every request so far, in order; clear_log() starts afresh.
    std::vector<core::Json> requests() const;
    std::vector<std::string> requested_targets() const;  // "host/target"
    void clear_log();

    // The environment that sends the test build of veltrane-cmd here.
    std::map<std::string, std::string> cmd_env() const;
    // The same hosts for the updater run in the test's own process.
    updates::UpdaterSettings updater_settings(const std::string& pubkey) const;
    const std::filesystem::path& dir() const { return dir_.path(); }
    const std::filesystem::path& stderr_path() const { return stderr_path_; }

private:
    TempDir dir_;
    std::filesystem::path stderr_path_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A veltrane-cmd-testing session against the server, one request at a time.
class UpdateCmd {
public:
    // `program` replaces the test build's path (a copy of it inside a bundle).
    explicit UpdateCmd(const LocalReleaseServer& server, std::map<std::string, std::string> extra_env = {},
                       const std::string& program = VELTRANE_CMD_TESTING_PATH);
    pid_t pid() const { return session_->pid(); }

    // Sends the command and waits for its answer: {"ok": ...} or {"err": ...};
    // channel messages that came meanwhile are kept in `channel_messages`.
    core::Json call(const std::string& name, const core::Json& args = core::Json::object());
    void send(const std::string& name, int id, const core::Json& args = core::Json::object());
    core::Json wait_answer(int id);

    std::vector<core::Json> channel_messages;

private:
    int next_id_ = 1;
    std::map<int, core::Json> answers_;
    std::unique_ptr<CmdSession> session_;
};

}  // namespace veltrane::testing
