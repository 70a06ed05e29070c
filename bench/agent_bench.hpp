// Helpers for benchmarks that play an agent tool on the other end of an
// adapter's pipes.
#pragma once

#include <chrono>
#include <string>

#include "core/json.hpp"
#include "core/process/pipe_io.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::bench {

// A turn request of the named runtime, with the runtime's name as its executable.
inline runtime::StartRequest agent_bench_request(const std::string& runtime_id) {
    runtime::StartRequest request;
    request.task_id = "task-bench";
    request.run_id = "run-bench";
    request.member_id = "member-1";
    request.directory = "/work/project";
    request.runtime.id = runtime_id;
    request.runtime.executable = runtime_id;
    request.prompt = "Fix the bug";
    return request;
}

// Writes one message as the agent would: compact JSON and a line feed.
inline void write_agent_line(int fd, const core::Json& message) {
    const std::string line = core::write_json_compact(message) + "\n";
    (void)core::write_all(fd, line, core::WaitLimit::after(std::chrono::seconds(10)));
}

}  // namespace veltrane::bench
