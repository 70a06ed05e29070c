// What a command sees while it runs: its call, the shared state, the task
// runtime, and the rules for reading arguments and answering.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"
#include "core/tasks.hpp"
#include "platform/clipboard.hpp"
#include "platform/file_opener.hpp"
#include "platform/save_dialog.hpp"
#include "shell/app_services.hpp"
#include "shell/bridge/channel.hpp"
#include "shell/command_call.hpp"
#include "shell/links/open_link.hpp"
#include "shell/restart_after_update.hpp"
#include "updates/updater_settings.hpp"

namespace veltrane::shell {

inline constexpr std::string_view kMainWindowLabel = "main";

// The state registry: set during start-up, before any call is served.
struct StateRegistry {
    std::shared_ptr<AppServices> services;
    std::shared_ptr<AppUpdates> updates;
    std::shared_ptr<const updates::UpdaterSettings> updater;
};

// Everything the command table needs from the application around it.
struct CommandEnv {
    core::TaskRuntime* tasks = nullptr;
    core::MainThreadQueue* main_queue = nullptr;
    StateRegistry state;
    std::function<std::expected<std::filesystem::path, std::string>()> resolve_app_data_dir;
    // Emits a named event with its payload to every page (queued, never blocking).
    std::function<void(std::string_view event, const core::Json& payload)> emit;
    // The same for a payload that is JSON text already, delivered byte for
    // byte (a runtime event keeps its fixed member order).
    std::function<void(std::string_view event, std::string payload_json)> emit_json_text;
    // Delivers one message of a callback channel to the page of `window` (queued, never blocking).
    std::function<void(const std::string& window, std::uint64_t channel, std::string message)> send_channel;
    // Opens a checked web link in the user's browser (tests put a recorder here).
    std::function<std::expected<void, std::string>(const std::string& link)> open_url = open_url_with_system;
    // Starts the application again in place of this process (the executable recorded at start-up).
    RestartProcess restart_process = restart_recorded_executable;
    // The system clipboard, read on the main thread; the headless runner has none.
    std::shared_ptr<platform::Clipboard> clipboard;
    // Runs a job on the main thread (queued there); the shell's error when it takes no more jobs.
    std::function<std::expected<void, std::string>(std::function<void()>)> post_to_main_thread;
    // Opens files in their default applications and shows them in the file manager.
    std::shared_ptr<platform::FileOpener> file_opener;
    // The native save dialog, asked on the main thread; the headless runner's answers as cancelled.
    std::shared_ptr<platform::SaveDialog> save_dialog;
};

// One argument to read: its key, whether it may be absent, and how to convert
// it. The member is the call's own, so a reader may take it over.
struct ArgSpec {
    std::string_view key;
    bool optional;
    std::function<std::expected<void, std::string>(core::Json&)> read;
};

template <class T>
[[nodiscard]] std::expected<T, std::string> read_arg_value(const core::Json& value);
template <>
std::expected<std::string, std::string> read_arg_value<std::string>(const core::Json& value);
template <>
std::expected<std::int64_t, std::string> read_arg_value<std::int64_t>(const core::Json& value);
template <>
std::expected<std::uint64_t, std::string> read_arg_value<std::uint64_t>(const core::Json& value);
template <>
std::expected<bool, std::string> read_arg_value<bool>(const core::Json& value);
template <>
std::expected<core::Json, std::string> read_arg_value<core::Json>(const core::Json& value);
template <>
std::expected<std::vector<std::string>, std::string> read_arg_value<std::vector<std::string>>(const core::Json& value);

template <class T>
ArgSpec arg(std::string_view key, T& target) {
    return {key, false, [&target](core::Json& v) -> std::expected<void, std::string> {
                if constexpr (std::is_same_v<T, core::Json>) {
                    target = std::move(v);  // a workspace of many megabytes is never copied
                } else {
                    auto got = read_arg_value<T>(v);
                    if (!got) return std::unexpected(std::move(got.error()));
                    target = std::move(*got);
                }
                return {};
            }};
}

template <class T>
ArgSpec optional_arg(std::string_view key, std::optional<T>& target) {
    return {key, true, [&target](const core::Json& v) -> std::expected<void, std::string> {
                auto got = read_arg_value<T>(v);
                if (!got) return std::unexpected(std::move(got.error()));
                target = std::move(*got);
                return {};
            }};
}

// An argument read by a record's own reader (StartRequest, TraceRef lists).
template <class T, class Reader>
ArgSpec record_arg(std::string_view key, T& target, Reader reader) {
    return {key, false, [&target, reader](const core::Json& v) -> std::expected<void, std::string> {
                auto got = reader(v);
                if (!got) return std::unexpected(std::move(got.error()));
                target = std::move(*got);
                return {};
            }};
}

// The same for an argument that may be absent or null.
template <class T, class Reader>
ArgSpec optional_record_arg(std::string_view key, std::optional<T>& target, Reader reader) {
    return {key, true, [&target, reader](const core::Json& v) -> std::expected<void, std::string> {
                auto got = reader(v);
                if (!got) return std::unexpected(std::move(got.error()));
                target = std::move(*got);
                return {};
            }};
}

class CommandContext {
public:
    CommandContext(CommandEnv& env, CommandCall call) : env_(&env), call_(std::move(call)) {}

    std::string_view command() const { return call_.name; }
    const Responder& responder() const { return call_.responder; }
    CommandEnv& env() const { return *env_; }

    // Reads the arguments in order; the first refusal answers the call and
    // returns false, before any of the command's own work runs.
    bool read_args(std::initializer_list<ArgSpec> specs);

    // A `channel` argument: the page's reference, bound to the calling window's page.
    ArgSpec channel_arg(std::string_view key, Channel& target);

    // The calling window's label ("current webview is not a WebviewWindow" when there is none).
    bool read_window(std::string& label);
    // Answers `refusal` unless the calling window is `main`.
    bool require_main_window(std::string_view refusal);
    // The same check for commands that reject with an object holding a code.
    bool require_main_window_code(std::string_view code);

    std::shared_ptr<AppServices> services();
    std::shared_ptr<AppUpdates> updates();
    std::shared_ptr<const updates::UpdaterSettings> updater();

    // Hands `job` to the blocking pool and answers with its outcome. A job
    // that ends without a result answers the runtime's text, or
    // `abnormal_end_text` when the command has a text of its own.
    void run_job(std::function<std::expected<core::Json, std::string>()> job,
                 std::optional<std::string> abnormal_end_text = std::nullopt);
    // The same for a job that writes its answer as compact JSON text itself
    // (records whose keys keep their declared order).
    void run_compact_job(std::function<std::expected<std::string, std::string>()> job,
                         std::optional<std::string> abnormal_end_text = std::nullopt);

    // The same for a job whose answer is raw bytes, handed to the page as bytes.
    void run_bytes_job(std::function<std::expected<std::string, std::string>()> job);

    void resolve(const core::Json& value) const { call_.responder.resolve(value); }
    void reject(std::string_view message) const { call_.responder.reject(message); }
    // For the background-image commands: rejects with {"error": code}.
    void reject_code(std::string_view code) const;

    // Used by commands that are not part of this build yet.
    void answer_not_available() const;

private:
    std::string state_error(std::string_view field) const;

    CommandEnv* env_;
    CommandCall call_;
};

}  // namespace veltrane::shell
