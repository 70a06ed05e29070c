// The command handlers, one function per command, grouped by the subsystem
// that owns the work.
#pragma once

#include "shell/command_context.hpp"

namespace veltrane::shell::commands {

// Workspace storage and history
void load_state(CommandContext& ctx);
void load_workspace_summary(CommandContext& ctx);
void load_task_event_page(CommandContext& ctx);
void load_trace_events(CommandContext& ctx);
void save_state(CommandContext& ctx);
void save_state_delta(CommandContext& ctx);
void storage_info(CommandContext& ctx);
void export_task(CommandContext& ctx);

// Local environment discovery
void probe_runtime(CommandContext& ctx);
void discover_local_environment(CommandContext& ctx);

// Agent runs
void start_run(CommandContext& ctx);
void steer_run(CommandContext& ctx);
void stop_run(CommandContext& ctx);
void respond_runtime_permission(CommandContext& ctx);
void active_runtime_turns(CommandContext& ctx);

// Shell
void open_external_url(CommandContext& ctx);
void read_clipboard_attachments(CommandContext& ctx);
void restart_app_after_update(CommandContext& ctx);

// Workspace files and media
void ensure_goal_assistant_directory(CommandContext& ctx);
void save_artifact(CommandContext& ctx);
void open_artifact(CommandContext& ctx);
void read_artifact(CommandContext& ctx);
void read_artifact_pdf_chunk(CommandContext& ctx);
void read_background_image(CommandContext& ctx);
void import_background_image(CommandContext& ctx);
void read_attachment_image(CommandContext& ctx);
void save_clipboard_file(CommandContext& ctx);
void search_workspace_entries(CommandContext& ctx);
void list_system_fonts(CommandContext& ctx);

// Application updates
void check_app_update(CommandContext& ctx);
void download_app_update(CommandContext& ctx);
void install_app_update(CommandContext& ctx);

}  // namespace veltrane::shell::commands
