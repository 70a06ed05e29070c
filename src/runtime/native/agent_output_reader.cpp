#include "runtime/native/agent_output_reader.hpp"

#include <algorithm>

#include "core/process/pipe_io.hpp"

namespace veltrane::runtime {

bool is_blank_agent_line(std::string_view line) {
    return std::ranges::all_of(line, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

std::string read_agent_output(core::UniqueFd stdout_pipe, const AgentReaderMessages& messages, BlankLines blank_lines,
                              const AgentLineDispatcher& dispatch, const std::atomic<bool>& stop) {
    using Status = core::LineReader::Status;
    core::LineReader reader(std::move(stdout_pipe), kAgentReadBufferBytes);
    const core::WaitLimit wait = core::WaitLimit::until_stopped(stop);
    for (;;) {
        core::LineReader::Result read = reader.next(kMaxAgentLineBytes, wait);
        switch (read.status) {
            case Status::line: break;
            case Status::too_long: return std::string(messages.line_too_long);
            case Status::error: return std::string(messages.read_error);
            case Status::end_of_stream:
            case Status::stopped:
            case Status::timed_out: return std::string(messages.end_of_stream);
        }
        if (blank_lines == BlankLines::skip && is_blank_agent_line(read.line)) continue;
        auto value = core::parse_json(read.line);
        if (!value) return std::string(messages.invalid_json);
        if (auto dispatched = dispatch(std::move(*value)); !dispatched) return std::move(dispatched.error());
    }
}

}  // namespace veltrane::runtime
