/*
 * Passes whole lines to an agent's input pipe without making callers wait for room. A line goes
 * straight into the pipe when nothing is ahead of it; otherwise it, or the part that did not fit,
 * joins a queue that one writer thread empties in order. The queue, its byte count and the writing
 * flag share one mutex, which the writer releases while it writes. A write error gives the input
 * up for good.
 */
#include "runtime/native/agent_input.hpp"

#include <system_error>

#include "core/process/pipe_io.hpp"

namespace veltrane::runtime {

AgentInput::AgentInput(core::UniqueFd stdin_pipe, std::size_t max_waiting)
    : max_waiting_(max_waiting), fd_(std::move(stdin_pipe)) {}

AgentInput::~AgentInput() {
    std::thread writer;
    {
        core::MutexLock lock(mutex_);
        stop_.store(true);
        queue_changed_.notify_all();
        writer = std::move(writer_);
    }
    // Joined with the lock released, because the writer takes the mutex again after each write
    // before it can return.
    if (writer.joinable()) writer.join();
}

void AgentInput::give_up() {
    given_up_ = true;
    broken_.store(true);
    queue_.clear();
    waiting_bytes_ = 0;
}

AgentInput::Refusal AgentInput::hand_over(std::string line) {
    core::MutexLock lock(mutex_);
    if (given_up_ || !fd_) return Refusal::given_up;
    // Both tests are needed: the queue is already empty while the writer is still sending the last
    // line it took out.
    if (queue_.empty() && !writing_) {
        // Nothing waits: what the pipe takes now goes out now, without waiting for room.
        auto written = core::write_all(fd_.get(), line, core::WaitLimit::until({}));
        if (written) return Refusal::none;
        if (written.error().end == core::WriteEnd::error) {
            give_up();
            return Refusal::agent_gone;
        }
        // The stream stands inside this line now: its rest must follow, whatever waits.
        line.erase(0, written.error().written);
    } else if (waiting_bytes_ + line.size() > max_waiting_) {
        // A line may fill the limit exactly: with 60 bytes waiting and a limit of 64, 4 more are
        // taken and 5 are refused. The line the writer holds is not counted, nor is the rest of a
        // partly written line checked.
        return Refusal::too_much_waiting;
    }
    if (!writer_.joinable()) {
        try {
            writer_ = std::thread([this] { run_writer(); });
        } catch (const std::system_error&) {
            give_up();  // part of the line may have left: nothing later can follow it
            return Refusal::agent_gone;
        }
    }
    waiting_bytes_ += line.size();
    queue_.push_back(std::move(line));
    queue_changed_.notify_all();
    return Refusal::none;
}

void AgentInput::run_writer() {
    core::UniqueLock lock(mutex_);
    for (;;) {
        queue_changed_.wait(lock.native(), [this]() REQUIRES(mutex_) { return stop_.load() || !queue_.empty(); });
        if (stop_.load()) return;
        const std::string line = std::move(queue_.front());
        queue_.pop_front();
        waiting_bytes_ -= line.size();
        // While `writing_` is set, nobody else writes: later lines queue behind this one.
        writing_ = true;
        // The copied descriptor stays valid without the lock, since the pipe is closed only after
        // the destructor has joined this thread.
        const int fd = fd_.get();
        lock.unlock();
        auto written = core::write_all(fd, line, core::WaitLimit::until_stopped(stop_));
        lock.lock();
        writing_ = false;
        if (!written) {
            if (written.error().end != core::WriteEnd::error) return;  // stopped: the input is going
            give_up();
        }
    }
}

std::expected<void, std::string> AgentInput::write_line(std::string line, AgentWriteTexts texts) {
    switch (hand_over(std::move(line))) {
        case Refusal::none: return {};
        case Refusal::too_much_waiting:
        case Refusal::agent_gone: return std::unexpected(std::string(texts.cannot_write));
        case Refusal::given_up: return std::unexpected(std::string(texts.disconnected));
    }
    return {};
}

std::expected<void, std::string> AgentInput::write_json_line(const core::Json& message, AgentWriteTexts texts) {
    std::string line = core::write_json_compact(message);
    line.push_back('\n');
    return write_line(std::move(line), texts);
}

}  // namespace veltrane::runtime
