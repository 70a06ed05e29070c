// The table of the page's named commands: exact name matching, where each
// command runs, and the hand-off of a call to it.
#pragma once

#include <span>
#include <string_view>

#include "shell/command_context.hpp"

namespace veltrane::shell {

enum class Runs {
    table,  // on the main thread, answered before the table returns
    job,    // asynchronous part on a worker, work on the blocking pool
    async,  // the asynchronous part does the work itself
    main,   // the asynchronous part has the work done on the main thread
};

using CommandHandler = void (*)(CommandContext&);

struct CommandEntry {
    std::string_view name;
    Runs runs;
    CommandHandler handler;
};

std::span<const CommandEntry> command_table();

// The path (argument, then object keys) to the array whose elements a
// command walks one at a time, so that the bridge may keep them unparsed
// (core::parse_json_deferring); empty for commands that need every value.
std::span<const std::string_view> deferred_payload_path(std::string_view command);

// Delivers a call to its command. Returns false, with the call released,
// when no command has that exact name; the bridge then answers
// "Command {} not found".
bool dispatch_command(CommandEnv& env, CommandCall call);

// What the bridge answers for an unknown name (and for any call the table declined).
void answer_command_not_found(const CommandCall& call);

}  // namespace veltrane::shell
