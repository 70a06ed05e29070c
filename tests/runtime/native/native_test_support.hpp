// Helpers for tests of the long-lived agent adapters: a turn recorder over
// a temporary data directory that keeps every event it emits, and the
// output lines the adapter recorded, joined back and parsed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "runtime/run_request.hpp"
#include "runtime/turn.hpp"
#include "support/event_log.hpp"
#include "support/test_support.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;

// A request good enough for a recorder: identifiers and a runtime name.
StartRequest recorder_request(std::string member_id = "m1");

// Recorded stdout text cut at its line feeds, each line parsed; text after
// the last line feed is a test failure.
std::vector<core::Json> parse_output_lines(std::string_view text);

class RecordedTurn {
    veltrane::testing::TempDir data_;
    veltrane::testing::EventLog log_;

public:
    explicit RecordedTurn(StartRequest request = recorder_request());

    // Declared last, so they are let go before the events they emit into.
    TurnHandle turn;
    std::shared_ptr<TraceRecorder> recorder;  // the turn's

    std::vector<RuntimeEvent> events() const;
    // The texts of the events of `kind`, joined in order.
    std::string joined_text(RuntimeEventKind kind = RuntimeEventKind::stdout_) const;
    // joined_text(stdout) cut at its line feeds, each line parsed.
    std::vector<core::Json> output_lines() const;
};

}  // namespace veltrane::testing
