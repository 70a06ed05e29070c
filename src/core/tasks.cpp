/*
 * Runs queued work on pool threads and on the main thread. Callbacks are called with the queue's
 * lock released, so they may post or submit more work. A pool's threads are detached and counted,
 * and stopping waits for that count to reach zero.
 */
#include "core/tasks.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "core/text.hpp"

namespace veltrane::core {

ThreadPool::ThreadPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads), keep_alive_(keep_alive) {}

// Waits without a limit, because the detached threads still use the pool's members.
ThreadPool::~ThreadPool() { stop(); }

bool ThreadPool::submit(Work work) {
    {
        core::MutexLock lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(work));
            // A woken thread counts as idle until it gets the lock again, so idle threads are
            // compared with all waiting jobs. With one idle thread, two quick submits wake it for
            // the first job and start a thread for the second.
            if (idle_ >= queue_.size()) {
                wake_.notify_one();
            } else if (threads_ < max_threads_) {
                // Counted before the thread starts, so a stop cannot see zero while one is on its
                // way.
                ++threads_;
                std::thread([this] { worker_loop(); }).detach();
            }
            return true;
        }
    }
    if (work.cancel) work.cancel();
    return false;
}

void ThreadPool::worker_loop() {
    core::UniqueLock lock(mutex_);
    while (true) {
        if (queue_.empty() && !stopping_) {
            ++idle_;
            const bool woke = wake_.wait_for(lock.native(), keep_alive_, [this]() REQUIRES(mutex_) { return !queue_.empty() || stopping_; });
            --idle_;
            // False means the keep-alive passed with no work and no stop, so this thread ends.
            if (!woke) break;
        }
        if (queue_.empty()) break;  // stopping with nothing left
        Work work = std::move(queue_.front());
        queue_.pop_front();
        const bool cancel = stopping_;
        lock.unlock();
        try {
            if (cancel) {
                if (work.cancel) work.cancel();
            } else {
                work.run();
            }
        } catch (const std::exception& e) {
            // Work that cannot even report its failure (memory ran out) costs
            // itself, never the thread or the process.
            std::fprintf(stderr, "Veltrane: a task failed: %s\n", e.what());
        }
        // What the job held (a large workspace, say) is let go before the
        // pool's lock is taken again, so freeing it never holds up a submit.
        work = Work{};
        lock.lock();
    }
    // Both steps happen under the lock, so stop cannot return and let the pool be destroyed before
    // the notification is made.
    --threads_;
    all_exited_.notify_all();
}

// Must not be called without a limit from one of the pool's own threads, which would wait for
// itself. A second call finds the queue empty and just waits again.
bool ThreadPool::stop(std::chrono::milliseconds limit) {
    std::deque<Work> cancelled;
    core::UniqueLock lock(mutex_);
    stopping_ = true;
    cancelled.swap(queue_);
    wake_.notify_all();
    lock.unlock();
    for (auto& work : cancelled) {
        if (work.cancel) work.cancel();
    }
    lock.lock();
    const auto all_exited = [this]() REQUIRES(mutex_) { return threads_ == 0; };
    // Adding the largest duration to the current time would overflow, so no limit means a plain
    // wait.
    if (limit == std::chrono::milliseconds::max()) {
        all_exited_.wait(lock.native(), all_exited);
        return true;
    }
    return all_exited_.wait_for(lock.native(), limit, all_exited);
}

TaskRuntime::TaskRuntime(std::size_t workers, std::size_t max_blocking_threads)
    : workers_(workers, std::chrono::hours(24)), blocking_(max_blocking_threads, std::chrono::seconds(10)) {}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::spawn(std::function<void()> part, std::function<void(const std::string&)> on_cancel) {
    const std::uint64_t id = next_task_id();
    std::function<void()> cancel;
    if (on_cancel) cancel = [id, on_cancel = std::move(on_cancel)] { on_cancel(cancelled_text(id)); };
    workers_.submit({std::move(part), std::move(cancel)});
}

bool TaskRuntime::shutdown(std::chrono::milliseconds limit) {
    if (limit == std::chrono::milliseconds::max()) {
        const bool workers_ended = workers_.stop();
        return blocking_.stop() && workers_ended;
    }
    // Both pools share one deadline: with a limit of 500 ms, workers that take 300 ms leave the
    // blocking pool about 200 ms.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const bool workers_ended = workers_.stop(limit);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The stop call stands before `&&` so that it runs even when the workers did not end.
    return blocking_.stop(std::max(left, std::chrono::milliseconds(0))) && workers_ended;
}

std::uint64_t TaskRuntime::next_task_id() {
    // Static, so ids are unique across all runtimes in the process and start at 1.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

std::string TaskRuntime::cancelled_text(std::uint64_t id) { return fill("task {} was cancelled", {std::to_string(id)}); }

std::string TaskRuntime::panicked_text(std::uint64_t id, const char* message) {
    if (message == nullptr) return fill("task {} panicked", {std::to_string(id)});
    return fill("task {} panicked with message {}", {std::to_string(id), debug_quote(message)});
}

void MainThreadQueue::post(std::function<void()> work) {
    std::function<void()> waker;
    {
        core::MutexLock lock(mutex_);
        queue_.push_back(std::move(work));
        // Copied so that it can be called after unlocking; a waker just replaced may still be
        // called once more.
        waker = waker_;
    }
    posted_.notify_one();
    if (waker) waker();
}

void MainThreadQueue::set_waker(std::function<void()> waker) {
    core::MutexLock lock(mutex_);
    waker_ = std::move(waker);
}

std::size_t MainThreadQueue::run_pending() {
    std::deque<std::function<void()>> batch;
    {
        core::MutexLock lock(mutex_);
        // Work posted while this batch runs waits for the next call, so a job that posts itself
        // again cannot hold the main loop here.
        batch.swap(queue_);
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Veltrane: main-thread work failed: %s\n", e.what());
        }
    }
    return batch.size();
}

std::size_t MainThreadQueue::wait_and_run(std::chrono::milliseconds limit) {
    {
        core::UniqueLock lock(mutex_);
        posted_.wait_for(lock.native(), limit, [this]() REQUIRES(mutex_) { return !queue_.empty(); });
    }
    return run_pending();
}

}  // namespace veltrane::core
