// The application's core, assembled the same way for the window and for
// veltrane-cmd: the asynchronous task runtime, the main-thread queue, the
// state registry with `AppUpdates` registered empty and the updater's
// settings, the setup hook that registers `AppServices`, the command table,
// and the end of the process.
// The front (window or headless runner) supplies how events
// (`emit_json_text`) and channel messages reach the page and runs the main
// thread.
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "core/tasks.hpp"
#include "shell/command_context.hpp"

namespace veltrane::shell {

class AppCore {
public:
    explicit AppCore(std::string bundle_identifier);
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    CommandEnv& env() { return env_; }
    core::MainThreadQueue& main_queue() { return main_queue_; }

    // The setup hook: resolves the data directory, runs `setup_app` and
    // registers `AppServices`. The error is the hook's own message.
    [[nodiscard]] std::expected<void, std::string> run_setup_hook();

    // Hands a call to the command table; a name it does not hold is
    // answered "Command {} not found".
    void dispatch(CommandCall call);

    // The end of the process: the exit sequence, then the task runtime
    // stops (jobs still queued are cancelled, running ones get
    // kJobsExitLimit to finish). Runs once. False when a job is still
    // running after that (stuck in a system call): the front must then end
    // the process with std::_Exit, without destroying what the job uses.
    bool exit();

    static constexpr std::chrono::milliseconds kJobsExitLimit{2000};

private:
    const std::string bundle_identifier_;
    core::TaskRuntime tasks_;
    core::MainThreadQueue main_queue_;
    CommandEnv env_;
    bool exited_ = false;
    bool jobs_ended_ = true;
};

}  // namespace veltrane::shell
