/*
 * Serves the page's requests for artifacts, goal directories, workspace search and fonts. Each
 * command reads its arguments on the calling worker, refuses what it can at once, and moves the
 * rest into a job that does the file work. The artifact commands also pass the window rule before
 * their job is queued. Saving and font listing need the main thread as well, so they post work
 * there and let a job wait on a one-shot channel for the result.
 */
#include "core/one_shot.hpp"
#include "media/artifact_access.hpp"
#include "media/artifact_opening.hpp"
#include "media/artifact_preview.hpp"
#include "media/artifact_saving.hpp"
#include "media/goal_workspace.hpp"
#include "media/pdf_range.hpp"
#include "media/system_fonts.hpp"
#include "media/workspace_search.hpp"
#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

namespace {

// The artifact commands' window rule, checked after the arguments and before any file access.
bool artifact_window_allowed(CommandContext& ctx, std::string_view window) {
    // On refusal this has already answered the call, so a caller that gets false just returns.
    auto allowed = media::ensure_main_window(window);
    if (!allowed) ctx.reject(allowed.error());
    return allowed.has_value();
}

// Shows the save dialog on the main thread and waits for its answer. A
// dialog dropped without answering (the application quitting) counts as
// cancelled: nothing is written.
media::AskSaveDestination ask_on_main_thread(const CommandEnv& env) {
    // The returned function blocks until the dialog answers, so it has to be called from a job. On
    // the main thread it would wait for a callback that the same thread has yet to run. It copies
    // the poster and the dialog out of the environment and so keeps no reference to env.
    return [post = env.post_to_main_thread, dialog = env.save_dialog](const platform::SaveRequest& request)
               -> std::expected<platform::SaveChoice, std::string> {
        auto [sender, receiver] = core::one_shot_channel<platform::SaveChoice>();
        auto shared_sender = std::make_shared<core::OneShotSender<platform::SaveChoice>>(std::move(sender));
        auto posted = post([dialog, request, shared_sender] {
            dialog->ask(request, [shared_sender](platform::SaveChoice choice) { shared_sender->send(std::move(choice)); });
        });
        // If posting failed, no dialog will appear and nobody will send a choice, so the error is
        // returned before the wait begins.
        if (!posted) return std::unexpected(std::move(posted.error()));
        return receiver.receive().value_or(platform::SaveChoice{});
    };
}
}  // namespace

// Unlike the artifact commands, this one reads no window and applies no window rule. The directory
// is made under the storage service's data directory, and its path is the answer.
void ensure_goal_assistant_directory(CommandContext& ctx) {
    std::string goal_id;
    if (!ctx.read_args({arg("goalId", goal_id)})) return;
    auto services = ctx.services();
    if (!services) return;
    ctx.run_job([storage = services->storage, goal_id = std::move(goal_id)]() -> std::expected<core::Json, std::string> {
        auto path = media::ensure_goal_workspace(storage->data_dir, goal_id);
        if (!path) return std::unexpected(std::move(path.error()));
        return core::Json(std::move(*path));
    });
}

void save_artifact(CommandContext& ctx) {
    std::string window, name, content;
    if (!ctx.read_window(window) || !ctx.read_args({arg("name", name), arg("content", content)})) return;
    if (!artifact_window_allowed(ctx, window)) return;
    // The size is checked before the job is queued, so content that is too large is refused
    // without the user first having to pick a destination.
    if (auto fits = media::check_save_size(content); !fits) {
        ctx.reject(fits.error());
        return;
    }
    ctx.run_job([ask = ask_on_main_thread(ctx.env()), suggested = media::suggested_save_name(name),
                 content = std::move(content)]() -> std::expected<core::Json, std::string> {
        auto saved = media::save_artifact_blocking(ask, suggested, content);
        if (!saved) return std::unexpected(std::move(saved.error()));
        // Success comes in two forms: a saved file answers with its value, and an empty result
        // answers null. Only the error branch above rejects the call.
        return *saved ? core::Json(std::move(**saved)) : core::Json(nullptr);
    });
}

void open_artifact(CommandContext& ctx) {
    std::string window, directory, path;
    bool reveal = false;
    if (!ctx.read_window(window) ||
        !ctx.read_args({arg("directory", directory), arg("path", path), arg("reveal", reveal)})) {
        return;
    }
    if (!artifact_window_allowed(ctx, window)) return;
    // The opener is copied out of the environment here, so the job works from its own captures and
    // does not need the command context.
    ctx.run_job([opener = ctx.env().file_opener, directory = std::move(directory), path = std::move(path),
                 reveal]() -> std::expected<core::Json, std::string> {
        auto opened = media::open_artifact_blocking(*opener, directory, path, reveal);
        if (!opened) return std::unexpected(std::move(opened.error()));
        return core::Json(nullptr);
    });
}

void read_artifact(CommandContext& ctx) {
    std::string window, directory, path;
    // Optional so that a call may leave it out. An absent allowLarge becomes false when the job is
    // built, so large files have to be asked for explicitly.
    std::optional<bool> allow_large;
    if (!ctx.read_window(window) ||
        !ctx.read_args({arg("directory", directory), arg("path", path), optional_arg("allowLarge", allow_large)})) {
        return;
    }
    if (!artifact_window_allowed(ctx, window)) return;
    ctx.run_compact_job([directory = std::move(directory), path = std::move(path),
                         allow_large = allow_large.value_or(false)]() -> std::expected<std::string, std::string> {
        auto content = media::read_artifact_blocking(directory, path, allow_large);
        if (!content) return std::unexpected(std::move(content.error()));
        return media::artifact_content_json(*content);
    });
}

void read_artifact_pdf_chunk(CommandContext& ctx) {
    std::string window, directory, path;
    // Both values are unsigned 64-bit and go to the PDF reader as received, so any check against
    // the file's real size belongs there.
    std::uint64_t offset = 0, length = 0;
    std::optional<bool> allow_large;
    if (!ctx.read_window(window) ||
        !ctx.read_args({arg("directory", directory), arg("path", path), arg("offset", offset), arg("length", length),
                        optional_arg("allowLarge", allow_large)})) {
        return;
    }
    if (!artifact_window_allowed(ctx, window)) return;
    // This answer goes out through run_bytes_job and not as JSON text like that of read_artifact.
    // The reader's result is returned unchanged, errors included.
    ctx.run_bytes_job([directory = std::move(directory), path = std::move(path), offset, length,
                       allow_large = allow_large.value_or(false)] {
        return media::read_pdf_chunk_blocking(directory, path, offset, length, allow_large);
    });
}

void search_workspace_entries(CommandContext& ctx) {
    std::vector<std::string> directories;
    std::string query;
    if (!ctx.read_args({arg("directories", directories), arg("query", query)})) return;
    // The lambda is mutable because it moves its captured directories and query into the search,
    // so its body is good for a single run.
    ctx.run_compact_job([directories = std::move(directories),
                         query = std::move(query)]() mutable -> std::expected<std::string, std::string> {
        auto result = media::search_workspace_blocking(std::move(directories), std::move(query));
        if (!result) return std::unexpected(std::move(result.error()));
        return media::workspace_search_result_json(*result);
    });
}

// Works in two halves: the main thread is asked for the font families first, then a job waits for
// them on the blocking pool. The command returns between the two, so neither its worker nor the
// main thread is held up by the wait.
void list_system_fonts(CommandContext& ctx) {
    auto [sender, receiver] = core::one_shot_channel<media::FontList>();
    auto shared_sender = std::make_shared<core::OneShotSender<media::FontList>>(std::move(sender));
    // The sender is moved out of its shared pointer, so the posted callback can deliver one list
    // only.
    auto posted = ctx.env().post_to_main_thread([shared_sender] { media::list_font_families(std::move(*shared_sender)); });
    // A failed post means no list will ever be sent, so the call is rejected here and no job is
    // started to wait for it.
    if (!posted) {
        ctx.reject(posted.error());
        return;
    }
    auto shared_receiver = std::make_shared<core::OneShotReceiver<media::FontList>>(std::move(receiver));
    ctx.run_job([shared_receiver]() -> std::expected<core::Json, std::string> {
        // Receiving consumes the receiver, so this job body must not run twice.
        auto families = media::receive_font_list(std::move(*shared_receiver));
        if (!families) return std::unexpected(std::move(families.error()));
        return core::Json(std::move(*families));
    });
}

}  // namespace veltrane::shell::commands
