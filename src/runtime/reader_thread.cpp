/*
 * Runs a body on its own thread and joins that thread before its handle is dropped or replaced.
 * Both sides share a heap block with the drain signal and the ended flag, so the handle can move
 * while the body runs.
 */
#include "runtime/reader_thread.hpp"

#include <system_error>

namespace veltrane::runtime {

std::expected<ReaderThread, std::string> ReaderThread::start(Body body) {
    ReaderThread reader;
    reader.shared_ = std::make_shared<Shared>();
    try {
        reader.thread_ = std::thread([shared = reader.shared_, body = std::move(body)]() mutable {
            body(shared->drain);
            core::MutexLock lock(shared->mutex);
            shared->ended = true;
            shared->ended_changed.notify_all();
        });
    } catch (const std::system_error& failure) {
        return std::unexpected(std::string(failure.what()));
    }
    return reader;
}

ReaderThread& ReaderThread::operator=(ReaderThread&& other) noexcept {
    if (this != &other) {
        // Assigning over a joinable std::thread would terminate the process.
        abandon();
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

ReaderThread::~ReaderThread() { abandon(); }

void ReaderThread::begin_drain() {
    if (shared_) shared_->drain.begin();
}

void ReaderThread::finish(std::chrono::milliseconds wait_first) {
    if (!thread_.joinable()) return;
    if (wait_first > std::chrono::milliseconds::zero()) {
        Shared& shared = *shared_;
        core::UniqueLock lock(shared.mutex);
        // The predicate catches a body that ended before this wait; on timeout the drain below
        // starts anyway.
        shared.ended_changed.wait_for(lock.native(), wait_first, [&shared]() REQUIRES(shared.mutex) { return shared.ended; });
    }
    shared_->drain.begin();
    thread_.join();
}

void ReaderThread::abandon() {
    // False after `finish` or a move, so `shared_` is not touched then.
    if (!thread_.joinable()) return;
    shared_->drain.abandon();
    thread_.join();
}

}  // namespace veltrane::runtime
