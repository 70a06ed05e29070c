// An idle long-lived agent connection planted in a connection table, whose
// close the test sees: for the steps that close every connection (the exit,
// the restart after an update). Its child is a sleeping process of its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/process/child_process.hpp"
#include "runtime/native/connection_table.hpp"

namespace veltrane::testing {

class IdleConnection final : public runtime::NativeConnection {
public:
    explicit IdleConnection(std::function<void()> on_close) : on_close_(std::move(on_close)) {}
    [[nodiscard]] std::expected<void, std::string> send_prompt(runtime::TurnHandle) override {
        return {};
    }
    runtime::NativeTurnOutcome poll_outcome() override { return runtime::TurnStillRunning{}; }
    void interrupt() override {}
    [[nodiscard]] std::expected<void, std::string> steer(std::string) override { return {}; }
    [[nodiscard]] std::expected<void, std::string> respond_permission(std::string,
                                                                      std::optional<std::string>) override {
        return {};
    }
    bool is_failed() override { return false; }
    bool needs_kill() override { return false; }
    void close() override { on_close_(); }
    bool terminate_after_close() override { return true; }

private:
    std::function<void()> on_close_;
};

// Plants an idle connection; `on_close` runs when it is closed, after which
// the connection counts as gone at once. Kill the entry's child when done.
inline std::shared_ptr<runtime::NativeConnectionEntry> plant_idle_connection(runtime::NativeConnectionTable& table,
                                                                             std::function<void()> on_close) {
    core::SpawnOptions sleeper;
    sleeper.program = "/bin/sleep";
    sleeper.args = {"60"};
    auto child = core::ChildProcess::spawn(sleeper);
    EXPECT_TRUE(child);
    // The connection reaches its entry without owning it.
    auto slot = std::make_shared<std::weak_ptr<runtime::NativeConnectionEntry>>();
    auto connection = std::make_shared<IdleConnection>([slot, on_close = std::move(on_close)] {
        on_close();
        if (auto entry = slot->lock()) runtime::mark_connection_closed(*entry);
    });
    auto entry = std::make_shared<runtime::NativeConnectionEntry>("task", "m1", connection, runtime::TurnRoute{},
                                                                  runtime::ActiveNativeTurn{},
                                                                  std::shared_ptr<core::ChildProcess>(std::move(*child)));
    *slot = entry;
    **entry->turn.lock() = std::nullopt;  // idle
    (**table.lock())["fingerprint"] = entry;
    return entry;
}

}  // namespace veltrane::testing
