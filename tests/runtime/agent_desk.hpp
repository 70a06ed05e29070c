// One veltrane-cmd session driving agent turns through the command table
// (start_run, steer_run, respond_runtime_permission, stop_run), with
// everything it has written so far kept for the test to search.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/test_support.hpp"

namespace veltrane::testing {

class AgentDesk {
public:
    // `env` adds to veltrane-cmd's environment (its agents inherit it);
    // XDG_DATA_HOME is set to a directory of the desk's own. `program`
    // replaces veltrane-cmd (a test build of it) when given. Every wait
    // lasts up to `patience`.
    explicit AgentDesk(std::map<std::string, std::string> env = {}, const std::string& program = {},
                       std::chrono::seconds patience = std::chrono::seconds(30));
    ~AgentDesk();
    AgentDesk(const AgentDesk&) = delete;
    AgentDesk& operator=(const AgentDesk&) = delete;

    // A start_run request of task "t1" in the desk's working directory.
    core::Json request(const std::string& run, const std::string& member, const std::string& prompt,
                       const core::Json& runtime) const;

    // Sends a command and waits for its answer: {"ok":..} or {"err":..}.
    core::Json call(const std::string& cmd, const core::Json& args);
    // The command's error text, or "ok".
    std::string error_of(const std::string& cmd, const core::Json& args);
    void start(const core::Json& request);
    std::string steer(const std::string& run, const std::string& member, const std::string& input);
    // respond_runtime_permission; a null option sends none.
    std::string respond(const std::string& run, const std::string& member, const std::string& request_id,
                        const core::Json& option);

    // The first runtime event of that run and member satisfying `matches`.
    const core::Json* event(const std::string& run, const std::string& member,
                            const std::function<bool(const core::Json&)>& matches);
    std::string event_text(const std::string& run, const std::string& member, const std::string& kind);
    // "<kind>: <text>" of the turn's completed, failed or stopped event.
    std::string outcome(const std::string& run, const std::string& member = "m1");
    bool output_has(const std::string& run, const std::string& member, const std::string& text);
    // The first output line of the turn (parsed) that has this "type".
    std::optional<core::Json> output_of_type(const std::string& run, const std::string& member,
                                             const std::string& type);
    // Every output line of the turn read so far, parsed; after outcome()
    // that is the whole turn.
    std::vector<core::Json> outputs(const std::string& run, const std::string& member) const;
    // The kind of every runtime event of the turn read so far, in order;
    // after finish() that is every event the turn had.
    std::vector<std::string> event_kinds(const std::string& run, const std::string& member) const;

    // Ends veltrane-cmd: closes its input (signal 0) or sends the signal with
    // the input still open, waits for it to end and keeps what it wrote
    // until then. Answers the exit status.
    int finish(int signal_number = 0);

    const veltrane::testing::TempDir& work() const { return work_; }
    const veltrane::testing::TempDir& data() const { return data_; }

private:
    const core::Json* wait_for(const std::function<bool(const core::Json&)>& matches);

    veltrane::testing::TempDir data_, work_;
    const std::chrono::seconds patience_;
    std::optional<veltrane::testing::CmdSession> session_;
    std::deque<core::Json> lines_;  // stable addresses
    int next_id_ = 1;
};

}  // namespace veltrane::testing
