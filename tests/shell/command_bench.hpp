// The command table in-process, for commands whose surroundings a test
// replaces (the browser opener, the restart, the clipboard): a task
// runtime, a main-thread queue served by the waiting test, and the shared
// services of a temporary data directory.
#pragma once

#include <string>

#include "core/json.hpp"
#include "core/tasks.hpp"
#include "shell/command_context.hpp"
#include "support/test_support.hpp"

namespace veltrane::testing {

class CommandBench {
public:
    CommandBench();
    ~CommandBench();

    // Dispatches the call and serves the main thread until it is answered:
    // {"ok": value} or {"err": value}.
    core::Json call(const std::string& name, const core::Json& args = core::Json::object(),
                    const std::string& window = "main");

    shell::AppServices& services() { return *env.state.services; }
    shell::AppUpdates& updates() { return *env.state.updates; }
    const std::filesystem::path& data_dir() const { return data_dir_; }

    TempDir home;
    core::TaskRuntime tasks;
    core::MainThreadQueue main_queue;
    shell::CommandEnv env;

private:
    std::filesystem::path data_dir_;
};

}  // namespace veltrane::testing
