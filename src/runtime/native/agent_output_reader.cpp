/*
 * Turns an agent's output into a sequence of dispatched JSON values, one line at a time on the
 * calling thread. Each round asks the pacer how long to wait, reads a line, parses it and hands it
 * on, so the next line is not read until the dispatcher returns. The first failure ends the loop,
 * and its text is the result.
 */
#include "runtime/native/agent_output_reader.hpp"

#include <algorithm>
#include <optional>

#include "core/json_lone_surrogates.hpp"
#include "core/process/pipe_io.hpp"

namespace veltrane::runtime {

bool is_blank_agent_line(std::string_view line) {
    // An empty line is blank too, as all_of holds for an empty range.
    return std::ranges::all_of(line, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

std::string read_agent_output(core::UniqueFd stdout_pipe, const AgentReaderMessages& messages, BlankLines blank_lines,
                              const AgentLineDispatcher& dispatch, const core::OutputDrain& drain) {
    using Status = core::LineReader::Status;
    core::LineReader reader(std::move(stdout_pipe), kAgentReadBufferBytes);
    core::DrainPacer pacer(drain, reader.fd());
    for (;;) {
        const std::optional<core::WaitLimit> wait = pacer.next_wait();
        if (!wait) return std::string(messages.end_of_stream);
        const std::size_t before = reader.bytes_read();
        core::LineReader::Result read = reader.next(kMaxAgentLineBytes, *wait);
        // The pacer gets the growth of the reader's byte count, not the length of the line
        // returned.
        pacer.took(reader.bytes_read() - before);
        switch (read.status) {
            case Status::line: break;
            case Status::stopped: continue;  // the drain began: read what is left
            case Status::too_long: return std::string(messages.line_too_long);
            case Status::error: return std::string(messages.read_error);
            case Status::end_of_stream:
            case Status::timed_out: return std::string(messages.end_of_stream);
        }
        if (blank_lines == BlankLines::skip && is_blank_agent_line(read.line)) continue;
        auto value = core::parse_json(read.line);
        if (!value) {
            // A string cut between the halves of a character is still the agent's line.
            const auto mended = core::mend_lone_surrogate_escapes(read.line);
            // The mended text is parsed only after the plain parse failed; when there is nothing
            // to mend, the first failure stands and ends the reader.
            if (mended) value = core::parse_json(*mended);
        }
        if (!value) return std::string(messages.invalid_json);
        if (auto dispatched = dispatch(std::move(*value)); !dispatched) return std::move(dispatched.error());
    }
}

}  // namespace veltrane::runtime
