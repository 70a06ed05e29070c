// Helpers for benchmarks that play an agent tool on the other end of an
// adapter's pipes.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/json.hpp"
#include "core/process/pipe_io.hpp"
#include "runtime/reader_thread.hpp"
#include "runtime/run_request.hpp"
#include "runtime/runtime_event_sink.hpp"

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

// The two pipes between an adapter and the benchmark that plays its agent.
struct AgentPipes {
    core::UniqueFd connection_input;   // the adapter writes the agent's input here (non-blocking, as a child's is)
    core::UniqueFd agent_input;        // where the benchmark reads what the adapter wrote
    core::UniqueFd connection_output;  // the adapter's reader reads the agent's output here
    core::UniqueFd agent_output;       // where the benchmark writes as the agent
};

inline AgentPipes open_agent_pipes() {
    int to_agent[2];
    int from_agent[2];
    if (::pipe2(to_agent, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    if (::pipe2(from_agent, O_CLOEXEC) != 0) {
        ::close(to_agent[0]);
        ::close(to_agent[1]);
        throw std::runtime_error("no pipe");
    }
    ::fcntl(to_agent[1], F_SETFL, O_NONBLOCK);
    return AgentPipes{core::UniqueFd(to_agent[1]), core::UniqueFd(to_agent[0]), core::UniqueFd(from_agent[0]),
                      core::UniqueFd(from_agent[1])};
}

// Reads and drops whatever the adapter writes until it closes its end.
inline std::thread drain_agent_input(core::UniqueFd agent_input) {
    return std::thread([fd = std::move(agent_input)] {
        char buffer[4096];
        while (::read(fd.get(), buffer, sizeof buffer) > 0) {
        }
    });
}

// Writes `message` as the agent once per iteration; answers how many were written.
inline std::int64_t stream_agent_lines(benchmark::State& state, int fd, const core::Json& message) {
    std::int64_t sent = 0;
    for (auto _ : state) {
        write_agent_line(fd, message);
        ++sent;
    }
    state.SetItemsProcessed(sent);
    return sent;
}

// The floor of an adapter's message handling: the same line written as
// often, split off a pipe by a reader thread and parsed by nlohmann's own
// parser, with nothing recorded.
inline void read_and_parse_lines(benchmark::State& state, const core::Json& message) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    core::UniqueFd output(pipe[1]);
    std::atomic<std::int64_t> parsed{0};
    std::thread reader([&parsed, input = core::LineReader(core::UniqueFd(pipe[0]))]() mutable {
        for (;;) {
            auto next = input.next(std::size_t{1} << 22, {});
            if (next.status != core::LineReader::Status::line) return;
            benchmark::DoNotOptimize(nlohmann::json::parse(next.line));
            ++parsed;
        }
    });
    const std::int64_t sent = stream_agent_lines(state, output.get(), message);
    while (parsed.load() < sent) std::this_thread::yield();
    output.reset();
    reader.join();
}

// A connection whose agent the benchmark plays: its pipes' agent ends, its
// reader, and what its turn has recorded. A benchmark's fixture derives from
// it and sets every member up.
template <class Connection>
class PlayedConnection {
public:
    PlayedConnection() = default;
    PlayedConnection(const PlayedConnection&) = delete;
    PlayedConnection& operator=(const PlayedConnection&) = delete;
    ~PlayedConnection() {
        agent_output.reset();
        reader.finish();
        connection.reset();  // closes the drained pipe's write end
        if (drain.joinable()) drain.join();
    }

    // The turn's event sink: counts the events and keeps the latest text.
    runtime::RuntimeEventSink sink() {
        return [this](runtime::RuntimeEvent event, std::string) {
            {
                std::lock_guard lock(last_mutex_);
                last_text_ = std::move(event.text);
            }
            ++recorded;
        };
    }

    // Spins until that many events were recorded; a failed connection records no more.
    void wait_for(std::int64_t events) const {
        while (recorded.load() < events) {
            if (connection->is_failed()) throw std::runtime_error("the connection failed");
            std::this_thread::yield();
        }
    }

    // The text of the latest event.
    std::string last() {
        std::lock_guard lock(last_mutex_);
        return last_text_;
    }

    std::atomic<std::int64_t> recorded{0};
    core::UniqueFd agent_output;
    std::shared_ptr<Connection> connection;
    runtime::ReaderThread reader;
    std::thread drain;

private:
    std::mutex last_mutex_;
    std::string last_text_;
};

}  // namespace veltrane::bench
