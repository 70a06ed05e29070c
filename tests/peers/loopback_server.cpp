/*
 * Spawns a node script, blocks until its first output line gives the port, then holds the child
 * and its input until destruction kills the whole process group.
 */
#include "peers/loopback_server.hpp"

#include <stdexcept>
#include <string>

#include "core/process/pipe_io.hpp"
#include "discovery/search_path.hpp"

namespace veltrane::testing {

LoopbackServer::LoopbackServer(const std::filesystem::path& script, std::chrono::seconds wait) {
    core::SpawnOptions options;
    options.program = discovery::resolve_runtime_executable("node").value_or("node");
    options.args = {script.string()};
    options.stdin_mode = core::Stdio::pipe;  // the server ends when its input closes
    options.stderr_mode = core::Stdio::inherit;
    auto child = core::ChildProcess::spawn(options);
    if (!child) throw std::runtime_error("cannot start " + script.string() + ": " + std::to_string(child.error()));
    child_ = std::move(*child);
    input_ = child_->take_stdin();
    core::LineReader output(child_->take_stdout());
    const auto line = output.next(64, core::WaitLimit::after(wait));
    // A timeout or early exit gives no complete line and ends here. The destructor body does not
    // run after a throwing constructor, so cleanup falls to the members already set.
    if (line.status != core::LineReader::Status::line) throw std::runtime_error(script.string() + " gave no port");
    port_ = std::stoi(line.line);
}

LoopbackServer::~LoopbackServer() { child_->kill_group_and_reap(); }

}  // namespace veltrane::testing
