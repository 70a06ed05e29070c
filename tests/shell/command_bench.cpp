/*
 * Builds a command environment over a temporary directory and turns the asynchronous dispatch of a
 * command into a blocking call. The constructor wires the tasks, the queue and newly set up
 * services into env. A call then has its reply posted to main_queue and runs that queue on the
 * test's own thread until the reply arrives or a minute has passed.
 */
#include "shell/command_bench.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "shell/command_table.hpp"
#include "shell/setup.hpp"

namespace veltrane::testing {

CommandBench::CommandBench() : data_dir_(home.path() / "dev.veltrane.app") {
    env.tasks = &tasks;
    env.main_queue = &main_queue;
    env.resolve_app_data_dir = [dir = data_dir_]() -> std::expected<std::filesystem::path, std::string> { return dir; };
    env.emit_json_text = [](std::string_view, std::string) {};
    env.emit = [](std::string_view, const core::Json&) {};
    auto services = shell::setup_app(data_dir_, "dev.veltrane.app");
    if (!services) ADD_FAILURE() << services.error();
    env.state.services = services ? *services : nullptr;
    env.state.updates = std::make_shared<shell::AppUpdates>();
}

// Members are destroyed in reverse order, so env and main_queue would go before tasks; stopping
// the tasks here keeps running ones from using them.
CommandBench::~CommandBench() { tasks.shutdown(); }

core::Json CommandBench::call(const std::string& name, const core::Json& args, const std::string& window) {
    // Shared, because a reply may still arrive after the call has given up waiting.
    auto answer = std::make_shared<std::optional<shell::Reply>>();
    shell::CommandCall call{name, args, window, shell::Responder([this, answer](shell::Reply reply) {
                         main_queue.post([answer, reply = std::move(reply)] { *answer = reply; });
                     }), {}};
    if (!shell::dispatch_command(env, std::move(call))) return core::Json{{"err", "no such command"}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!*answer && std::chrono::steady_clock::now() < deadline) {
        main_queue.wait_and_run(std::chrono::milliseconds(10));
    }
    if (!*answer) return core::Json{{"err", "no answer"}};
    const auto body = core::parse_json((*answer)->body);
    if (!body) return core::Json{{"raw", (*answer)->body}};
    return core::Json{{(*answer)->kind == shell::Reply::Kind::error ? "err" : "ok", *body}};
}

}  // namespace veltrane::testing
