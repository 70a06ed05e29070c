/*
 * Runs a reader body on its own thread and joins it within bounds: wait for the end, raise the
 * stop flag, join. Both sides share the flag and the end signal through one heap object, so moving
 * the handle does not disturb the thread.
 */
#include "runtime/native/reader_thread.hpp"

#include <system_error>

namespace veltrane::runtime {

std::expected<ReaderThread, std::string> ReaderThread::start(Body body) {
    ReaderThread reader;
    reader.shared_ = std::make_shared<Shared>();
    try {
        reader.thread_ = std::thread([shared = reader.shared_, body = std::move(body)]() mutable {
            body(shared->stop);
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
        // Assigning over a std::thread that is still joinable would terminate the program.
        finish(std::chrono::milliseconds::zero());
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

ReaderThread::~ReaderThread() { finish(std::chrono::milliseconds::zero()); }

void ReaderThread::finish(std::chrono::milliseconds drain) {
    // Covers default-made, moved-from and already finished readers, whose shared_ may be null.
    if (!thread_.joinable()) return;
    {
        Shared& shared = *shared_;
        core::UniqueLock lock(shared.mutex);
        // A zero drain only looks at `ended` and goes on.
        shared.ended_changed.wait_for(lock.native(), drain, [&shared]() REQUIRES(shared.mutex) { return shared.ended; });
    }
    shared_->stop.store(true);
    thread_.join();
}

}  // namespace veltrane::runtime
