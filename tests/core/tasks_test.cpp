/*
 * Exercises the pool that runs blocking jobs, the queue that carries work to one thread, and two
 * kinds of lock. run_blocking turns the callback style of spawn_blocking into a plain wait for the
 * outcome. Tests that need a stuck job let it wait on a shared future and release it through a
 * promise before they end, so the order of release, shutdown and join matters in them.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "core/sync.hpp"
#include "core/tasks.hpp"

namespace veltrane::core {
namespace {

// The callback holds a reference to the local promise, so this function must not return before the
// callback has run; get() sees to that. An outcome that is never delivered would block here for
// good.
template <class T>
[[nodiscard]] std::expected<T, JobFailure> run_blocking(TaskRuntime& runtime, std::function<T()> job) {
    std::promise<std::expected<T, JobFailure>> done;
    auto future = done.get_future();
    runtime.spawn_blocking<T>(std::move(job), [&done](std::expected<T, JobFailure> outcome) {
        done.set_value(std::move(outcome));
    });
    return future.get();
}

TEST(TaskRuntime, JobsThatEndAbnormallyGetTheRuntimesTexts) {
    TaskRuntime runtime;
    EXPECT_EQ(*run_blocking<int>(runtime, [] { return 7; }), 7);

    // The exception's text arrives quoted, with its inner quotes escaped. What stands between
    // "task " and " panicked" is not compared.
    auto with_message = run_blocking<int>(runtime, []() -> int { throw std::runtime_error("disk \"gone\""); });
    ASSERT_FALSE(with_message);
    EXPECT_TRUE(with_message.error().starts_with("task "));
    EXPECT_TRUE(with_message.error().ends_with(" panicked with message \"disk \\\"gone\\\"\"")) << with_message.error();

    // An int carries no what() text, so the message ends right after "panicked".
    auto without_message = run_blocking<int>(runtime, []() -> int { throw 42; });
    ASSERT_FALSE(without_message);
    EXPECT_TRUE(without_message.error().ends_with(" panicked")) << without_message.error();
}

TEST(TaskRuntime, AnAnswerThatCannotBeWrittenBecomesTheFailureText) {
    TaskRuntime runtime;
    std::promise<std::string> answered;
    auto future = answered.get_future();
    runtime.spawn_blocking<int>([] { return 7; }, [&answered](std::expected<int, JobFailure> outcome) {
        // The callback is called twice: first with 7, where it throws before touching the promise,
        // then with the failure text, which it stores. A callback must therefore bear a second
        // call after it has thrown.
        if (outcome) throw std::bad_alloc();  // writing the answer ran out of memory
        answered.set_value(outcome.error());
    });
    EXPECT_TRUE(future.get().ends_with(" panicked with message \"std::bad_alloc\""));
    EXPECT_EQ(*run_blocking<int>(runtime, [] { return 8; }), 8);  // the pool serves on
}

TEST(TaskRuntime, AJobStuckInTheSystemBoundsTheShutdown) {
    TaskRuntime runtime;
    std::promise<void> started, release;
    auto released = release.get_future().share();
    runtime.spawn_blocking<int>(
        [&started, released] {
            started.set_value();
            released.wait();
            return 0;
        },
        [](std::expected<int, JobFailure>) {});
    // Without this wait the shutdown could come before the job has started, and the job would not
    // be the running one that the test is about.
    started.get_future().wait();
    // The job is still held, so the 20 ms run out and the result is false. A shutdown that timed
    // out can be repeated: after the release the second call returns true.
    EXPECT_FALSE(runtime.shutdown(std::chrono::milliseconds(20)));
    release.set_value();
    EXPECT_TRUE(runtime.shutdown());
}

TEST(TaskRuntime, JobsQueuedAtShutdownAreCancelled) {
    // With these limits the second job has to queue behind the blocked first one.
    auto runtime = std::make_unique<TaskRuntime>(1, 1);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<std::expected<int, JobFailure>> second;
    runtime->spawn_blocking<int>([released] { released.wait(); return 1; }, [](auto) {});
    runtime->spawn_blocking<int>([] { return 2; }, [&second](auto outcome) { second.set_value(outcome); });
    auto second_outcome = second.get_future();
    // Needs its own thread, because shutdown may wait for the first job and this thread is the one
    // that releases it.
    std::thread stopper([&] { runtime->shutdown(); });
    // The stopper cancels the queued job while the first one still blocks;
    // a job run instead of cancelled would only end after the release.
    const bool answered_while_blocked = second_outcome.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Release and join come before the checks: a failing ASSERT returns at once, and destroying a
    // thread that was not joined ends the program.
    release.set_value();
    stopper.join();
    EXPECT_TRUE(answered_while_blocked);
    auto outcome = second_outcome.get();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().ends_with(" was cancelled")) << outcome.error();
}

TEST(TaskRuntime, BlockingPoolGrowsSoBlockedJobsDoNotStarveOthers) {
    TaskRuntime runtime(1, 64);
    std::promise<void> release;
    auto released = release.get_future().share();
    // Eight jobs hold their threads until the release. If the pool did not grow, the ninth would
    // never run and run_blocking would hang.
    for (int i = 0; i < 8; ++i) {
        runtime.spawn_blocking<int>([released] { released.wait(); return 0; }, [](auto) {});
    }
    EXPECT_EQ(*run_blocking<int>(runtime, [] { return 3; }), 3);
    release.set_value();
}

TEST(MainThreadQueue, RunsWorkInPostedOrderWithoutBlockingSenders) {
    MainThreadQueue queue;
    std::vector<int> seen;
    std::thread sender([&] {
        for (int i = 0; i < 1000; ++i) queue.post([&seen, i] { seen.push_back(i); });
    });
    // After the join all 1000 items are queued and none has run, so run_pending must return
    // exactly 1000. The items run on this thread, which is why seen needs no lock.
    sender.join();
    EXPECT_EQ(queue.run_pending(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(PoisonableMutex, IsPoisonedByAHolderLeftByAnException) {
    PoisonableMutex<int> lock(1);
    try {
        // The guard is destroyed while the exception unwinds the stack, and that is what poisons
        // the lock. Later calls of lock() give no guard, so the half-made change to 2 cannot be
        // read through one.
        auto guard = lock.lock();
        **guard = 2;
        throw std::runtime_error("half-done");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(lock.is_poisoned());
    EXPECT_FALSE(lock.lock());
}

TEST(TryGate, RefusesASecondHolder) {
    TryGate gate;
    auto first = gate.try_enter();
    ASSERT_TRUE(first);
    // The attempt is made from another thread while first still holds the gate; it must fail at
    // once rather than wait.
    std::thread other([&] { EXPECT_FALSE(gate.try_enter()); });
    other.join();
    first.reset();
    EXPECT_TRUE(gate.try_enter());
}

}  // namespace
}  // namespace veltrane::core
