// Lock rules written into the types. Clang's -Wthread-safety checks them
// (scripts/check-thread-safety, run by the test command); other compilers
// see empty macros.
//
//   core::Mutex m;  int count GUARDED_BY(m);
//   void bump() REQUIRES(m);        // the caller holds m
//   { core::MutexLock lock(m); ++count; }
//   core::UniqueLock lock(m); cv.wait(lock.native(), [&]() REQUIRES(m) { return count > 0; });
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define VELTRANE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VELTRANE_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) VELTRANE_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY VELTRANE_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) VELTRANE_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) VELTRANE_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) VELTRANE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VELTRANE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VELTRANE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VELTRANE_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) VELTRANE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS VELTRANE_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace veltrane::core {

// std::mutex as a capability the analysis knows.
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }
    std::mutex& native() { return mutex_; }

private:
    std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

// Holds a Mutex for its scope and lends the std::unique_lock that condition
// variables wait on (a wait gives the mutex up and takes it back before it
// returns, so the holder's claim stays true at every line of the scope).
class SCOPED_CAPABILITY UniqueLock {
public:
    explicit UniqueLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.native()) {}
    ~UniqueLock() RELEASE() {}
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;
    void unlock() RELEASE() { lock_.unlock(); }
    void lock() ACQUIRE() { lock_.lock(); }
    std::unique_lock<std::mutex>& native() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace veltrane::core
