/*
 * Builds the AppContext on a separate thread with a chosen stack size while the caller waits.
 * evaluate_app_context hands build_context to run_on_thread_with_stack, and the result comes back
 * through a local variable that both threads reach, one after the other.
 */
#include "shell/context/app_context.hpp"

#include <pthread.h>

#include <optional>

#include "core/text.hpp"

namespace veltrane::shell {

namespace {

void* run_work(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

[[nodiscard]] std::expected<AppContext, std::string> build_context(std::string_view config_text,
                                                                   const AssetTable& assets) {
    auto config = read_app_config(config_text);
    if (!config) return std::unexpected(core::fill("invalid application configuration: {}", {config.error()}));
    AppContext context{std::move(*config), assets, {}};
    // Uses context.config because `config` has been moved from. The added slash matches the
    // absolute paths that key the asset table.
    context.window_asset_path = "/" + context.config.window.url;
    if (assets.find(context.window_asset_path) == nullptr) {
        return std::unexpected(
            core::fill("the window's page {} is not among the embedded assets", {context.window_asset_path}));
    }
    return context;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(core::os_error_text(error));
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
    // Runs on failure too, hence before the error check; a thread already created is unaffected.
    pthread_attr_destroy(&attributes);
    if (error != 0) return std::unexpected(core::os_error_text(error));
    // `work` and what it captures belong to the caller's stack, so returning before the thread
    // ends would leave it with dangling references.
    pthread_join(thread, nullptr);
    return {};
}

std::expected<AppContext, std::string> evaluate_app_context(std::string_view config_text, const AssetTable& assets) {
    std::optional<std::expected<AppContext, std::string>> outcome;
    auto started = run_on_thread_with_stack(kContextThreadStackBytes,
                                            [&] { outcome.emplace(build_context(config_text, assets)); });
    if (!started) return std::unexpected(core::fill("unable to create thread with 8MiB stack: {}", {started.error()}));
    // A successful start implies the join is done, so `outcome` is filled.
    return std::move(*outcome);
}

}  // namespace veltrane::shell
