// A helper server of the peer tests: a node script that listens on a
// loopback port, prints the port on its first output line and serves until
// its input ends (or the test kills it).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/process/child_process.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::testing {

class LoopbackServer {
public:
    // Starts `script` with node and waits up to `wait` for its port.
    LoopbackServer(const std::filesystem::path& script, std::chrono::seconds wait);
    ~LoopbackServer();

    int port() const { return port_; }

private:
    std::unique_ptr<core::ChildProcess> child_;
    core::UniqueFd input_;
    int port_ = 0;
};

}  // namespace veltrane::testing
