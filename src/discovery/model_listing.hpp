// Asking an installed tool for its model list, bounded: one child, at most
// 5 seconds from the moment its output pipe is non-blocking, at most 2 MiB
// of standard output, read from the calling thread without extra threads.
// Whatever the outcome, the child's process group is sent SIGKILL exactly
// once, the pipe is closed and the child is reaped before the call returns,
// so a tool that leaves a process holding its output behind cannot keep a
// scan waiting and no listing child outlives its call.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/process/child_process.hpp"

namespace veltrane::discovery {

enum class ListingFailure {
    start_failed,   // the process could not be started
    read_failed,    // its output could not be had, made non-blocking or read
    timeout,        // 5 seconds passed before the output was complete
    status_failed,  // asking for the process's state failed
    failed,         // it ended, but not with exit status 0 (a signal included)
    too_large,      // more than 2 MiB of output
    invalid_utf8,   // the complete output is not UTF-8
};

// "start_failed", "timeout", ...: what a tool's prefix is put before.
std::string_view listing_failure_suffix(ListingFailure failure);

// `prefix` followed by the failure's suffix: "pi_query_timeout".
std::string listing_failure_code(std::string_view prefix, ListingFailure failure);

// Runs `command` (standard output must be a pipe; standard input and error
// are the caller's choice) and gives its complete output as text. The child
// always gets a process group of its own (the child-process layer's rule).
// With `error_output`, standard error must be a pipe too: it is read beside
// the output under the same limits and handed back as it came (not checked
// for UTF-8), for a tool that may print its answer there.
[[nodiscard]] std::expected<std::string, ListingFailure> run_model_listing(const core::SpawnOptions& command,
                                                                         std::string* error_output = nullptr);

// Ends a started listing child: SIGKILL to its group unless `group_killed`
// says that was done already, SIGKILL to the child, then reaps it.
void end_model_listing(core::ChildProcess& child, bool group_killed);

}  // namespace veltrane::discovery
