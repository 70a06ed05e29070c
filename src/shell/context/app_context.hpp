// The generated application context: the checked configuration and the
// embedded assets, evaluated once at start-up on a thread of its own.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "shell/context/app_config.hpp"
#include "shell/context/asset_table.hpp"

namespace veltrane::shell {

struct AppContext {
    AppConfig config;
    AssetTable assets;
    std::string window_asset_path;  // "/index.html" for the url "index.html"
};

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Runs `work` on a new thread whose stack is `stack_bytes` and waits for it.
// Fails with the system's error text when the thread cannot be created.
[[nodiscard]] std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                                        const std::function<void()>& work);

// Builds the context from the embedded configuration and `assets` on the
// context thread. The error is the whole line start-up writes before exiting:
// "unable to create thread with 8MiB stack: {}" or the evaluation's failure.
[[nodiscard]] std::expected<AppContext, std::string> evaluate_app_context(std::string_view config_text,
                                                                          const AssetTable& assets);

}  // namespace veltrane::shell
