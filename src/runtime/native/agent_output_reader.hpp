// The reader of a long-lived agent's standard output, shared by the four
// adapters: one JSON value per line, each handed to the adapter's
// dispatcher, until the stream ends or a line breaks the rules.
//
// Lines are read through an 8 KiB buffer and may be at most 4 MiB, their
// newline included; never more than one byte beyond that is held. The
// stream's last bytes form a line even without a newline. The reader ends
// with one of the adapter's four messages (read error, end of stream, line
// too long, invalid JSON) or with the dispatcher's own error text.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/unique_fd.hpp"
#include "core/process/output_drain.hpp"

namespace veltrane::runtime {

inline constexpr std::size_t kMaxAgentLineBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kAgentReadBufferBytes = 8 * 1024;

struct AgentReaderMessages {
    std::string_view read_error;
    std::string_view end_of_stream;
    std::string_view line_too_long;
    std::string_view invalid_json;
};

// Claude Code and Pi skip lines of only spaces, tabs, line feeds, form
// feeds and carriage returns; Codex and Kimi parse them (and fail).
enum class BlankLines { skip, parse };

// Takes one parsed line; an error ends the reader with its text.
using AgentLineDispatcher = std::function<std::expected<void, std::string>(core::Json)>;

// Reads `stdout_pipe` until the reader ends and answers the message it ended
// with; closes the pipe. The drain (begun by the connection's monitor once
// the agent is gone) ends it as the end of the stream does, once what the
// pipe held is read.
std::string read_agent_output(core::UniqueFd stdout_pipe, const AgentReaderMessages& messages, BlankLines blank_lines,
                              const AgentLineDispatcher& dispatch, const core::OutputDrain& drain);

// The blank-line rule above.
bool is_blank_agent_line(std::string_view line);

}  // namespace veltrane::runtime
