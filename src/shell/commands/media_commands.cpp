#include "media/artifact_access.hpp"
#include "media/artifact_preview.hpp"
#include "media/goal_workspace.hpp"
#include "media/pdf_range.hpp"
#include "media/workspace_search.hpp"
#include "shell/commands/commands.hpp"

namespace veltrane::shell::commands {

namespace {

// The artifact commands' window rule, checked after the arguments and before any file access.
bool artifact_window_allowed(CommandContext& ctx, std::string_view window) {
    auto allowed = media::ensure_main_window(window);
    if (!allowed) ctx.reject(allowed.error());
    return allowed.has_value();
}

}  // namespace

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
    ctx.answer_not_available();
}

void open_artifact(CommandContext& ctx) {
    std::string window, directory, path;
    bool reveal = false;
    if (!ctx.read_window(window) ||
        !ctx.read_args({arg("directory", directory), arg("path", path), arg("reveal", reveal)})) {
        return;
    }
    if (!artifact_window_allowed(ctx, window)) return;
    ctx.answer_not_available();
}

void read_artifact(CommandContext& ctx) {
    std::string window, directory, path;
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
    std::uint64_t offset = 0, length = 0;
    std::optional<bool> allow_large;
    if (!ctx.read_window(window) ||
        !ctx.read_args({arg("directory", directory), arg("path", path), arg("offset", offset), arg("length", length),
                        optional_arg("allowLarge", allow_large)})) {
        return;
    }
    if (!artifact_window_allowed(ctx, window)) return;
    ctx.run_bytes_job([directory = std::move(directory), path = std::move(path), offset, length,
                       allow_large = allow_large.value_or(false)] {
        return media::read_pdf_chunk_blocking(directory, path, offset, length, allow_large);
    });
}

void search_workspace_entries(CommandContext& ctx) {
    std::vector<std::string> directories;
    std::string query;
    if (!ctx.read_args({arg("directories", directories), arg("query", query)})) return;
    ctx.run_compact_job([directories = std::move(directories),
                         query = std::move(query)]() mutable -> std::expected<std::string, std::string> {
        auto result = media::search_workspace_blocking(std::move(directories), std::move(query));
        if (!result) return std::unexpected(std::move(result.error()));
        return media::workspace_search_result_json(*result);
    });
}

void list_system_fonts(CommandContext& ctx) { ctx.answer_not_available(); }

}  // namespace veltrane::shell::commands
