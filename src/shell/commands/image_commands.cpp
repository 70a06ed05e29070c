// The attachment and background-image commands: only the main window may
// use them; the file work runs on the blocking pool.
#include "media/attachment_image.hpp"
#include "media/background_image.hpp"
#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

namespace {

using media::BackgroundImageError;
using BackgroundOutcome = std::expected<std::string, BackgroundImageError>;

// A background-image job: its compact JSON answer, or a rejection with
// {"error": code}; a job that ends abnormally is `storage_path_invalid`.
void run_background_job(CommandContext& ctx, std::function<BackgroundOutcome()> job) {
    ctx.env().tasks->spawn_blocking<BackgroundOutcome>(
        std::move(job), [responder = ctx.responder()](std::expected<BackgroundOutcome, core::JobFailure> finished) {
            if (finished && *finished) {
                responder.resolve_compact(std::move(**finished));
            } else {
                responder.reject_value(media::background_error_json(
                    finished ? finished->error() : BackgroundImageError::storage_path_invalid));
            }
        });
}

// The path argument and the data directory of a background-image command, or false once it has answered.
bool read_background_call(CommandContext& ctx, std::string& path, std::filesystem::path& data_dir) {
    std::string window;
    if (!ctx.read_window(window) || !ctx.read_args({arg("path", path)})) return false;
    const auto code = media::background_error_code(BackgroundImageError::storage_path_invalid);
    if (!ctx.require_main_window_code(code)) return false;
    auto resolved = ctx.env().resolve_app_data_dir();
    if (!resolved) {
        ctx.reject_code(code);
        return false;
    }
    data_dir = std::move(*resolved);
    return true;
}

}  // namespace

void read_background_image(CommandContext& ctx) {
    std::string path;
    std::filesystem::path data_dir;
    if (!read_background_call(ctx, path, data_dir)) return;
    run_background_job(ctx, [data_dir = std::move(data_dir), path = std::move(path)]() -> BackgroundOutcome {
        auto found = media::read_background_image(data_dir, path);
        if (!found) return std::unexpected(found.error());
        return media::background_path_json(*found);
    });
}

void import_background_image(CommandContext& ctx) {
    std::string path;
    std::filesystem::path data_dir;
    if (!read_background_call(ctx, path, data_dir)) return;
    run_background_job(ctx, [data_dir = std::move(data_dir), path = std::move(path)]() -> BackgroundOutcome {
        auto stored = media::import_background_image(data_dir, path);
        if (!stored) return std::unexpected(stored.error());
        std::string json;
        media::write_named_path_json(*stored, json);
        return json;
    });
}

void read_attachment_image(CommandContext& ctx) {
    std::string window, path;
    if (!ctx.read_window(window) || !ctx.read_args({arg("path", path)})) return;
    if (!ctx.require_main_window("This window cannot preview local images.")) return;
    ctx.run_job([path = std::move(path)]() -> std::expected<core::Json, std::string> {
        auto url = media::read_attachment_image(path);
        if (!url) return std::unexpected(std::move(url.error()));
        return core::Json(std::move(*url));
    });
}

void save_clipboard_file(CommandContext& ctx) {
    std::string window, name, data;
    if (!ctx.read_window(window) || !ctx.read_args({arg("name", name), arg("data", data)})) return;
    if (!ctx.require_main_window("This window cannot add attachments.")) return;
    // Measured before anything is decoded: the padded Base64 of 32 MiB is the most a paste may send.
    if (data.size() > media::kMaxClipboardBase64Chars) return ctx.reject(media::kClipboardTooLarge);
    auto data_dir = ctx.env().resolve_app_data_dir();
    if (!data_dir) return ctx.reject(data_dir.error());
    ctx.run_compact_job([data_dir = std::move(*data_dir), name = std::move(name),
                         data = std::move(data)]() -> std::expected<std::string, std::string> {
        auto stored = media::save_clipboard_file(data_dir, name, data);
        if (!stored) return std::unexpected(std::move(stored.error()));
        std::string json;
        media::write_named_path_json(*stored, json);
        return json;
    });
}

}  // namespace veltrane::shell::commands
