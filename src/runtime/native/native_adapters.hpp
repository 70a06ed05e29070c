// The adapters whose turns run on a long-lived agent connection, and what
// the native start needs of each: the tool's argument list, the making of
// its connection object, and the rules of the one reader of its output.
//
// The four protocol adapters are built in, from their records
// (runtime/agent_adapter.hpp). Tests add adapters of their own
// through register_native_adapter (the application itself never does, so a
// page can only ever reach the built-in ones).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"
#include "runtime/launch_arguments.hpp"
#include "runtime/native/agent_connection.hpp"
#include "runtime/reader_thread.hpp"
#include "runtime/turn.hpp"

namespace veltrane::runtime {

// What a new connection is made from.
struct NativeAdapterStart {
    core::UniqueFd stdin_pipe;   // the parent's non-blocking end (see AgentInput)
    core::UniqueFd stdout_pipe;  // for the reader thread, its only reader
    // The first turn: the connection records through a route of its own
    // holding it (new_turn_route) and sends the prompt of its request once
    // the tool's start-up handshake is done.
    TurnHandle first_turn;
    std::filesystem::path data_dir;  // Kimi's approval records live under it
};

struct StartedConnection {
    std::shared_ptr<NativeConnection> connection;
    // The reader of the child's standard output, holding a second handle to
    // the connection; the connection's monitor joins it.
    ReaderThread reader;
};

struct NativeAdapter {
    std::function<ArgumentsOrRefusal(const StartRequest&)> launch_arguments;
    // Makes the connection from the input pipe, the first turn and the data
    // directory (the output pipe stays for the reader); empty for an adapter
    // whose connection is not built yet.
    std::function<std::shared_ptr<AgentConnection>(NativeAdapterStart&)> make_connection;
    AgentReaderRules reader;
    // The tool has no flag for additional directories: they travel in the prompt.
    bool roots_in_prompt = false;
};

// Makes the adapter's connection and starts the reader of its output. Fails
// only when the system refuses a thread.
[[nodiscard]] std::expected<StartedConnection, std::string> connect(const NativeAdapter& adapter, NativeAdapterStart start);

// The adapter of that name, or nothing for an adapter that runs one process per turn.
std::optional<NativeAdapter> find_native_adapter(std::string_view name);

// Adds (or replaces) an adapter; for tests.
void register_native_adapter(std::string name, NativeAdapter adapter);

}  // namespace veltrane::runtime
