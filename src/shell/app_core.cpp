/*
 * Wires the command environment to the task runtime, the main-thread queue and the platform
 * helpers, and winds them down again. The constructor prepares what needs no data directory, and
 * run_setup_hook registers the services once that directory is resolved. exit stops the turns
 * first and the tasks second, and remembers its result.
 */
#include "shell/app_core.hpp"

#include <cstdlib>

#include "platform/data_dir.hpp"
#include "runtime/exit_turns.hpp"
#include "shell/command_table.hpp"
#include "shell/context/app_config.hpp"
#include "shell/setup.hpp"

namespace veltrane::shell {
namespace {

// The build checked the configuration (embed_assets), so reading it again cannot fail.
std::shared_ptr<const updates::UpdaterSettings> registered_updater_settings() {
    auto config = read_app_config(embedded_app_config_text());
    if (!config) return nullptr;
    auto settings = updates::read_updater_settings(config->updater, config->version);
    if (!settings) return nullptr;
    updates::apply_updater_settings_override(*settings);
    return std::make_shared<const updates::UpdaterSettings>(std::move(*settings));
}

}  // namespace

// env_ receives pointers to this object's own members and closures over this, so it must not be
// used after the AppCore is gone.
AppCore::AppCore(std::string bundle_identifier) : bundle_identifier_(std::move(bundle_identifier)) {
    env_.tasks = &tasks_;
    env_.main_queue = &main_queue_;
    env_.state.updates = std::make_shared<AppUpdates>();
    env_.state.updater = registered_updater_settings();
    env_.post_to_main_thread = [this](std::function<void()> job) -> std::expected<void, std::string> {
        main_queue_.post(std::move(job));
        return {};
    };
    env_.file_opener = platform::system_file_opener();
    env_.save_dialog = std::make_shared<platform::CancellingSaveDialog>();
    env_.resolve_app_data_dir = [identifier = bundle_identifier_] { return platform::resolve_app_data_dir(identifier); };
    // Fronts supply the delivery of JSON text; a JSON value is written compact first.
    env_.emit = [this](std::string_view event, const core::Json& payload) {
        // The front's delivery is looked up at each call, so it may be set after construction;
        // until then events are dropped.
        if (env_.emit_json_text) env_.emit_json_text(event, core::write_json_compact(payload));
    };
}

AppCore::~AppCore() {
    if (!exit()) std::_Exit(0);  // a stuck job still uses the runtime: nothing may be destroyed under it
}

std::expected<void, std::string> AppCore::run_setup_hook() {
    auto data_dir = env_.resolve_app_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    auto services = setup_app(*data_dir, bundle_identifier_);
    if (!services) return std::unexpected(services.error());
    env_.state.services = *services;
    return {};
}

void AppCore::dispatch(CommandCall call) {
    // The call is moved into the table, so what a refusal needs is copied first; the payload is
    // not needed and stays null.
    CommandCall declined{call.name, core::Json(nullptr), call.window_label, call.responder, {}};
    if (!dispatch_command(env_, std::move(call))) answer_command_not_found(declined);
}

bool AppCore::exit() {
    // The destructor calls exit even if the front already did, and then gets the stored result
    // without a second shutdown.
    if (exited_) return jobs_ended_;
    exited_ = true;
    // Before setup has succeeded there are no services, and so no turns to stop.
    if (env_.state.services) runtime::stop_turns_for_exit(env_.state.services->runtime);
    jobs_ended_ = tasks_.shutdown(kJobsExitLimit);
    return jobs_ended_;
}

}  // namespace veltrane::shell
