// Reading from and writing to a child's pipes without ever waiting forever.
//
// Every wait here ends at a WaitLimit: a deadline on the monotonic clock, or
// a stop flag that another thread raises (checked every 25 ms), whichever
// comes first. A long-lived reader of an agent's output has no natural
// deadline, so it gives a stop flag instead; a bounded read (a version probe)
// gives a deadline. Readers run on the caller's thread; callers that need two
// streams at once run two readers on two threads.
//
// SIGPIPE must be ignored in the process (the application does so at start):
// a write to a pipe whose reader has gone then fails with EPIPE.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/byte_buffer.hpp"
#include "core/unique_fd.hpp"

namespace veltrane::core {

struct WaitLimit {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* stop = nullptr;

    static WaitLimit until(std::chrono::steady_clock::time_point at) { return {at, nullptr}; }
    static WaitLimit after(std::chrono::steady_clock::duration span) { return until(std::chrono::steady_clock::now() + span); }
    static WaitLimit until_stopped(const std::atomic<bool>& flag) { return {std::chrono::steady_clock::time_point::max(), &flag}; }
};

enum class ReadEnd {
    end_of_stream,  // the last writer closed its end
    limit,          // `limit` bytes were read; the rest stays unread
    timed_out,      // the deadline passed first
    stopped,        // the stop flag was raised first
    error,          // a read failed; `error` holds the system error number
};

enum class WaitResult { ready, timed_out, stopped, error };

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT) or the limit
// ends the wait. On `error`, errno holds the reason.
[[nodiscard]] WaitResult wait_for_fd(int fd, short events, const WaitLimit& limit);

struct ReadResult {
    std::string bytes;  // everything read, also when reading ended early
    ReadEnd end = ReadEnd::end_of_stream;
    int error = 0;
};

// Reads `fd` until end of stream or `limit` bytes, whichever comes first.
[[nodiscard]] ReadResult read_up_to(int fd, std::size_t limit, const WaitLimit& wait);

// Reads whatever one read gives (at most `max_bytes`), waiting for data.
// Empty bytes with `end_of_stream` mean the stream has ended.
[[nodiscard]] ReadResult read_some(int fd, std::size_t max_bytes, const WaitLimit& wait);

// A line reader over a pipe with a bounded line length.
class LineReader {
public:
    enum class Status { line, end_of_stream, too_long, timed_out, stopped, error };
    struct Result {
        Status status;
        std::string line;  // with its line feed; the stream's last bytes form a line without one
        int error = 0;
    };
    struct BufferResult {
        Status status;
        ByteBuffer line;
        int error = 0;
    };

    explicit LineReader(UniqueFd fd, std::size_t chunk_size = 8192);

    // The next line of at most `max_line_bytes` bytes (line feed included).
    // A longer line gives `too_long`: never more than `max_line_bytes` + 1
    // bytes of it are held. After `timed_out` or `stopped` the partial line
    // stays buffered and the next call goes on with it; after `too_long`
    // the reader stands somewhere inside that line, so callers stop reading.
    [[nodiscard]] Result next(std::size_t max_line_bytes, const WaitLimit& wait);
    // The same, the line handed out in the buffer it was read into: a line
    // of many megabytes leaves without being copied.
    [[nodiscard]] BufferResult next_buffer(std::size_t max_line_bytes, const WaitLimit& wait);

    int fd() const { return fd_.get(); }
    void close() { fd_.reset(); }
    // Every byte taken from the pipe so far, handed out or still held.
    std::size_t bytes_read() const { return bytes_read_; }

private:
    struct Found {
        Status status;
        std::size_t length = 0;  // for `line`: the line is the first `length` unread bytes
        int error = 0;
    };
    [[nodiscard]] Found find_line(std::size_t max_line_bytes, const WaitLimit& wait);
    void consume(std::size_t length);

    UniqueFd fd_;
    std::size_t chunk_size_;
    ByteBuffer buffer_;
    std::size_t start_ = 0;    // bytes of buffer_ already handed out
    std::size_t scanned_ = 0;  // unread bytes of buffer_ already known to hold no line feed
    std::size_t bytes_read_ = 0;
    bool ended_ = false;
};

enum class WriteEnd { timed_out, stopped, error };
struct WriteFailure {
    WriteEnd end;
    int error = 0;          // system error number for `error` (EPIPE: the reader is gone)
    std::size_t written = 0;  // bytes that did leave before the failure
};

// Writes all of `bytes` to a non-blocking `fd` (a child's standard input as
// ChildProcess gives it), waiting for room in the pipe up to the limit.
[[nodiscard]] std::expected<void, WriteFailure> write_all(int fd, std::string_view bytes, const WaitLimit& wait);

}  // namespace veltrane::core
