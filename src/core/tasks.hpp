// The asynchronous task runtime: a few workers for the commands' asynchronous
// parts, a blocking pool that grows on demand for their jobs, and a
// first-in-first-out queue of work for the main thread that never blocks the
// sender.
//
// A job that throws "panics": its outcome is the runtime's text for that
// ("task {} panicked", "task {} panicked with message {}"); a job still queued
// when the runtime shuts down is "task {} was cancelled".
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_annotations.hpp"

namespace veltrane::core {

using JobFailure = std::string;

// Threads that start when work waits and no thread is idle, up to a limit,
// and end after idling for `keep_alive`.
class ThreadPool {
public:
    struct Work {
        std::function<void()> run;
        std::function<void()> cancel;  // called instead of `run` when the pool stops first
    };

    ThreadPool(std::size_t max_threads, std::chrono::milliseconds keep_alive);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Returns false (after cancelling the work) when the pool has stopped.
    bool submit(Work work);
    // Cancels queued work and waits up to `limit` for running work to
    // finish; false when some is still running (a job stuck in a system
    // call). The pool must then outlive its threads: the process ends
    // without destroying it.
    bool stop(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

private:
    void worker_loop() EXCLUDES(mutex_);

    core::Mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable all_exited_;
    std::deque<Work> queue_ GUARDED_BY(mutex_);
    std::size_t threads_ GUARDED_BY(mutex_) = 0;
    std::size_t idle_ GUARDED_BY(mutex_) = 0;
    bool stopping_ GUARDED_BY(mutex_) = false;
    const std::size_t max_threads_;
    const std::chrono::milliseconds keep_alive_;
};

class TaskRuntime {
public:
    explicit TaskRuntime(std::size_t workers = 4, std::size_t max_blocking_threads = 512);
    ~TaskRuntime();

    // Runs an asynchronous part on a worker; `on_cancel` runs instead when
    // the runtime has stopped, so that a caller waiting for an answer gets one.
    void spawn(std::function<void()> part, std::function<void(const std::string&)> on_cancel = nullptr);

    // Runs `job` on the blocking pool, then `done` with its outcome on the
    // same thread (or with the cancellation text when the runtime stops first).
    template <class T>
    void spawn_blocking(std::function<T()> job, std::function<void(std::expected<T, JobFailure>)> done) {
        const std::uint64_t id = next_task_id();
        auto shared_done = std::make_shared<std::function<void(std::expected<T, JobFailure>)>>(std::move(done));
        blocking_.submit({
            [id, job = std::move(job), shared_done] {
                std::expected<T, JobFailure> outcome = run_catching<T>(id, job);
                try {
                    (*shared_done)(std::move(outcome));
                } catch (const std::exception& e) {
                    // Answering failed (memory ran out while the answer was
                    // written): the caller gets the short failure text instead.
                    (*shared_done)(std::unexpected(panicked_text(id, e.what())));
                }
            },
            [id, shared_done] { (*shared_done)(std::unexpected(cancelled_text(id))); },
        });
    }

    // Stops both pools; false when a blocking job was still running after
    // `limit` (see ThreadPool::stop).
    bool shutdown(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

    static std::string cancelled_text(std::uint64_t id);

private:
    template <class T>
    [[nodiscard]] static std::expected<T, JobFailure> run_catching(std::uint64_t id, const std::function<T()>& job) {
        try {
            return job();
        } catch (const std::exception& e) {
            return std::unexpected(panicked_text(id, e.what()));
        } catch (...) {
            return std::unexpected(panicked_text(id, nullptr));
        }
    }
    static std::string panicked_text(std::uint64_t id, const char* message);
    std::uint64_t next_task_id();

    ThreadPool workers_;
    ThreadPool blocking_;
};

// Work for the main thread, run in the order it was posted.
class MainThreadQueue {
public:
    // Never blocks beyond a short internal lock; wakes the main loop.
    void post(std::function<void()> work);
    // Called after each post, from the posting thread (a GLib wake-up, say).
    void set_waker(std::function<void()> waker);
    // Runs what is queued now; call on the main thread only. Returns the count.
    std::size_t run_pending();
    // Waits up to `limit` for work, then runs what is queued.
    std::size_t wait_and_run(std::chrono::milliseconds limit);

private:
    core::Mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_ GUARDED_BY(mutex_);
    std::function<void()> waker_ GUARDED_BY(mutex_);
};

}  // namespace veltrane::core
