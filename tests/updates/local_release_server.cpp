/*
 * Runs a Python HTTPS server as a child process and talks to it through files in one temporary
 * directory: the routes go in as JSON, and the port and the request log come back. The port is
 * known only once the constructor has succeeded, and both the environment for the command and the
 * settings for the in-process updater are built from it and the test certificate authority.
 * UpdateCmd starts a command session with that environment, then matches answers to requests by id
 * and sets channel messages aside.
 */
#include "updates/local_release_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace veltrane::testing {
namespace {

namespace fs = std::filesystem;
using core::Json;

const fs::path kTestDir = VELTRANE_TEST_DIR;

}  // namespace

// The certificates, the watched file and an empty route table are made before the server starts,
// since it is given their paths. A constructor cannot use ASSERT, so each failure is recorded and
// the object is left with port 0.
LocalReleaseServer::LocalReleaseServer() {
    const std::string make_ca = (kTestDir / "updates" / "make_test_ca.sh").string() + " " + dir().string();
    if (std::system(make_ca.c_str()) != 0) {
        ADD_FAILURE() << "cannot make the test certificate authority";
        return;
    }
    stderr_path_ = dir() / "cmd-stderr.txt";
    write_file(stderr_path_, "");
    set_routes(Json::object());
    const std::string script = (kTestDir / "updates" / "update_server.py").string();
    const std::string cert = (dir() / "server.pem").string(), key = (dir() / "server.key").string();
    const std::string routes = (dir() / "routes.json").string(), log = (dir() / "requests.log").string();
    const std::string port_file = (dir() / "port").string(), watch = stderr_path_.string();
    std::vector<std::string> args = {"python3", script, "--cert", cert, "--key", key, "--routes", routes,
                                     "--log", log, "--port-file", port_file, "--watch", watch};
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn;
    // the null pointer ends the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start the update server";
        return;
    }
    // A loaded machine can take seconds to start Python; a server that died says so at once.
    for (int i = 0; i < 2400 && !fs::exists(port_file); ++i) {
        // The loop waits at most 2400 * 25 ms, one minute. waitpid gives 0 while the child runs
        // and its pid once it has died. That call also reaps it, so `pid_` is reset to keep the
        // destructor from signalling a number the system may have given to another process.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Covers both ways out without a port: the time ran out, or the server died.
    if (!fs::exists(port_file)) {
        ADD_FAILURE() << "the update server did not start";
        return;
    }
    port_ = std::stoi(read_file(port_file));
}

LocalReleaseServer::~LocalReleaseServer() {
    // Waiting after the kill leaves no zombie and makes sure the server is gone before `dir_` is
    // destroyed, which happens after this body.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void LocalReleaseServer::set_routes(const Json& routes) {
    // Written beside the real file and then renamed over it. The rename replaces it in one step,
    // so the server reads either the old routes or the new ones, never half a file.
    write_file(dir() / "routes.json.part", routes.dump());
    fs::rename(dir() / "routes.json.part", dir() / "routes.json");
}

fs::path LocalReleaseServer::write_body(const std::string& name, std::string_view bytes) {
    const fs::path path = dir() / name;
    write_file(path, bytes);
    return path;
}

std::vector<Json> LocalReleaseServer::requests() const {
    std::vector<Json> lines;
    // No log means no requests yet, which is also the state after clear_log().
    if (!fs::exists(dir() / "requests.log")) return lines;
    std::istringstream log(read_file(dir() / "requests.log"));
    for (std::string line; std::getline(log, line);) lines.push_back(Json::parse(line));
    return lines;
}

std::vector<std::string> LocalReleaseServer::requested_targets() const {
    std::vector<std::string> targets;
    for (const Json& request : requests()) {
        // The target starts with the slash, so the result has the form of a route key, such as
        // "release.veltrane.test/v0.7.3/file".
        targets.push_back(request["host"].get<std::string>() + request["target"].get<std::string>());
    }
    return targets;
}

void LocalReleaseServer::clear_log() { fs::remove(dir() / "requests.log"); }

std::map<std::string, std::string> LocalReleaseServer::cmd_env() const {
    return {
        {"XDG_DATA_HOME", (dir() / "data").string()},
        {"VELTRANE_TEST_UPDATE_PORT", std::to_string(port_)},
        {"VELTRANE_TEST_UPDATE_CA", (dir() / "ca.pem").string()},
        // The loopback server is reached directly, whatever the machine's proxy.
        {"https_proxy", ""},
        {"HTTPS_PROXY", ""},
        {"all_proxy", ""},
        {"ALL_PROXY", ""},
    };
}

updates::UpdaterSettings LocalReleaseServer::updater_settings(const std::string& pubkey) const {
    updates::UpdaterSettings settings;
    settings.current_version = "0.7.2";
    settings.pubkey = pubkey;
    settings.hosts = {"release.veltrane.test", "api.veltrane.test", "web.veltrane.test",
                      {"objects.veltrane.test", "assets.veltrane.test"}, "veltrane-dev/veltrane"};
    settings.network.extra_ca_file = (dir() / "ca.pem").string();
    for (const std::string& host : {settings.hosts.release, settings.hosts.api, settings.hosts.web,
                                    settings.hosts.asset_storage[0], settings.hosts.asset_storage[1]}) {
        settings.network.connect_to.push_back(host + ":443:127.0.0.1:" + std::to_string(port_));
    }
    return settings;
}

UpdateCmd::UpdateCmd(const LocalReleaseServer& server, std::map<std::string, std::string> extra_env,
                     const std::string& program) {
    auto env = server.cmd_env();
    // The caller's values win over the server's.
    for (auto& [name, value] : extra_env) env[name] = value;
    // The session inherits standard error: it is pointed at the server's
    // file while the program starts, so the test reads what it writes there.
    const int saved = ::dup(STDERR_FILENO);
    // Opened for appending, so a later session adds to what an earlier one wrote.
    const int file = ::open(server.stderr_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ::dup2(file, STDERR_FILENO);
    // Must stay between the two dup2 calls: the first gives the child the file as its standard
    // error, the second gives the test its own back.
    session_ = std::make_unique<CmdSession>(env, program);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
}

// Does not wait. call() numbers its requests from 1, so a test that mixes the two needs ids here
// that call() will not reach.
void UpdateCmd::send(const std::string& name, int id, const Json& args) {
    session_->send(Json{{"id", id}, {"cmd", name}, {"args", args}}.dump());
}

Json UpdateCmd::wait_answer(int id) {
    // The answer may have been read already while another id was awaited; it is handed out once
    // and then forgotten.
    if (const auto early = answers_.find(id); early != answers_.end()) {
        Json answer = std::move(early->second);
        answers_.erase(early);
        return answer;
    }
    for (;;) {
        // The 60 seconds apply to each line, so a steady flow of channel messages can make the
        // whole wait longer.
        auto line = session_->read_line(std::chrono::seconds(60));
        if (!line) {
            ADD_FAILURE() << "no answer to request " << id;
            return Json::object();
        }
        if (line->contains("channel")) {
            channel_messages.push_back((*line)["payload"]);
            continue;
        }
        if (!line->contains("id") || !(*line)["id"].is_number_integer()) continue;
        Json answer = Json::object();
        if (line->contains("ok")) answer["ok"] = (*line)["ok"];
        if (line->contains("err")) answer["err"] = (*line)["err"];
        const int answered = (*line)["id"].get<int>();
        if (answered == id) return answer;
        // With requests 1 and 2 under way and 2 answered first, wait_answer(1) stores that answer
        // here and reads on.
        answers_[answered] = std::move(answer);  // another call's, taken by its own wait
    }
}

Json UpdateCmd::call(const std::string& name, const Json& args) {
    const int id = next_id_++;
    send(name, id, args);
    return wait_answer(id);
}

}  // namespace veltrane::testing
