/*
 * Reads and writes pipe descriptors under a limit made of a deadline and an optional stop flag.
 * Every wait goes through one poll loop, whose outcome the readers and the writer translate into
 * their own end codes. Reads wait first and then read; writes try first and wait only when the
 * pipe takes nothing. The line reader keeps unread bytes and its search position between calls, so
 * a wait that times out or is stopped loses no data.
 */
#include "core/process/pipe_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veltrane::core {

namespace {

using Clock = std::chrono::steady_clock;

// How often a stop flag is looked at while waiting.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(25);

// Called only for waits that did not end ready; ready would come out as an error.
ReadEnd read_end_of(WaitResult waited) {
    return waited == WaitResult::timed_out ? ReadEnd::timed_out
           : waited == WaitResult::stopped ? ReadEnd::stopped
                                            : ReadEnd::error;
}

}  // namespace

// The stop flag is looked at before each poll, so a raised flag wins even over data that is ready.
WaitResult wait_for_fd(int fd, short events, const WaitLimit& limit) {
    for (;;) {
        if (limit.stop != nullptr && limit.stop->load()) return WaitResult::stopped;
        const auto now = Clock::now();
        // Past the deadline, what is ready already is still taken (timeout 0).
        Clock::duration span = limit.deadline > now ? limit.deadline - now : Clock::duration::zero();
        // With a flag and 100 ms left, the wait is made of slices of at most 25 ms, so a raised
        // flag is noticed within about one slice.
        if (limit.stop != nullptr) span = std::min<Clock::duration>(span, kStopCheckInterval);
        // Rounded up so that a wait never ends just before its deadline.
        const auto millis = std::chrono::ceil<std::chrono::milliseconds>(span).count();
        const int timeout = static_cast<int>(std::min<decltype(millis)>(millis, 60'000));
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready > 0) return WaitResult::ready;  // POLLHUP and POLLERR too: the read or write says what
        if (ready < 0 && errno != EINTR) return WaitResult::error;
        // An empty poll may only mean that a slice or the 60 second cap ran out; the loop goes
        // round until the deadline itself has passed. An interrupted poll also goes round, with
        // the remaining time worked out afresh.
        if (ready == 0 && Clock::now() >= limit.deadline) return WaitResult::timed_out;
    }
}

namespace {

// One read into `buffer`, waiting for data first; `bytes` of the result stays empty.
ReadResult read_into(int fd, char* buffer, std::size_t size, std::size_t& got, const WaitLimit& wait) {
    ReadResult result;
    // Set before any return, so that callers can resize or commit by it after a failure too.
    got = 0;
    for (;;) {
        const WaitResult waited = wait_for_fd(fd, POLLIN, wait);
        if (waited != WaitResult::ready) {
            result.end = read_end_of(waited);
            if (waited == WaitResult::error) result.error = errno;
            return result;
        }
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            // Here limit means that bytes arrived, not that the buffer is full. The size must be
            // above zero, since a read of zero bytes returns 0 and would pass for the end of the
            // stream.
            result.end = n == 0 ? ReadEnd::end_of_stream : ReadEnd::limit;
            return result;
        }
        // Readiness can be gone by the time of the read; on a non-blocking descriptor that gives
        // EAGAIN, and the wait starts over under the same deadline.
        if (errno == EINTR || errno == EAGAIN) continue;
        result.end = ReadEnd::error;
        result.error = errno;
        return result;
    }
}

}  // namespace

ReadResult read_some(int fd, std::size_t max_bytes, const WaitLimit& wait) {
    std::string bytes(max_bytes, '\0');
    std::size_t got = 0;
    ReadResult result = read_into(fd, bytes.data(), max_bytes, got, wait);
    bytes.resize(got);
    result.bytes = std::move(bytes);
    return result;
}

// Bytes gathered before a time-out, stop, error or end of stream are returned along with that end.
// The deadline is a point in time, so it bounds the whole call and not each chunk.
ReadResult read_up_to(int fd, std::size_t limit, const WaitLimit& wait) {
    ReadResult result;
    while (result.bytes.size() < limit) {
        ReadResult chunk = read_some(fd, std::min<std::size_t>(limit - result.bytes.size(), 8192), wait);
        result.bytes += chunk.bytes;
        if (chunk.end != ReadEnd::limit) {
            result.end = chunk.end;
            result.error = chunk.error;
            return result;
        }
    }
    result.end = ReadEnd::limit;
    return result;
}

LineReader::LineReader(UniqueFd fd, std::size_t chunk_size) : fd_(std::move(fd)), chunk_size_(chunk_size) {}

// Finds the next line but leaves it in the buffer at start_; the caller must copy or take it and
// move past it. The length includes the newline, which therefore counts towards max_line_bytes.
LineReader::Found LineReader::find_line(std::size_t max_line_bytes, const WaitLimit& wait) {
    for (;;) {
        const std::size_t unread = buffer_.size() - start_;
        const char* from = buffer_.data() + start_;
        // Only bytes not yet searched are looked at, so a long line arriving in many chunks is
        // scanned once.
        const void* feed = scanned_ < unread ? std::memchr(from + scanned_, '\n', unread - scanned_) : nullptr;
        if (feed != nullptr) {
            const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(feed) - from) + 1;
            scanned_ = 0;
            if (length > max_line_bytes) {
                // The newline is known here, so the whole line is skipped and the next call begins
                // at the following one.
                consume(length);
                return {Status::too_long};
            }
            return {Status::line, length};
        }
        // Kept across returns: a call after a time-out resumes the search here.
        scanned_ = unread;
        if (scanned_ > max_line_bytes) {
            // Whatever follows, this line is too long; drop what is held.
            buffer_.truncate(0);
            start_ = scanned_ = 0;
            return {Status::too_long};
        }
        // Text after the last newline is handed out as a final line without one; once that is
        // consumed, the next call reports the end of the stream.
        if (ended_) {
            if (scanned_ == 0) return {Status::end_of_stream};
            const std::size_t rest = scanned_;
            scanned_ = 0;
            return {Status::line, rest};
        }
        // The unread part moves to the front once per read, never once per line.
        if (start_ > 0) {
            buffer_.drop_front(start_);
            start_ = 0;
        }
        // Never hold more than one byte beyond the longest acceptable line.
        const std::size_t room = std::min(chunk_size_, max_line_bytes + 1 - buffer_.size());
        std::size_t got = 0;
        const ReadResult chunk = read_into(fd_.get(), buffer_.room(room), room, got, wait);
        buffer_.commit(got);
        bytes_read_ += got;
        switch (chunk.end) {
            case ReadEnd::limit: break;
            case ReadEnd::end_of_stream: ended_ = true; break;
            case ReadEnd::timed_out: return {Status::timed_out};
            case ReadEnd::stopped: return {Status::stopped};
            case ReadEnd::error: return {Status::error, 0, chunk.error};
        }
    }
}

// Moves only the start mark; the bytes stay until the buffer is used up or the next read moves the
// rest to the front.
void LineReader::consume(std::size_t length) {
    start_ += length;
    if (start_ == buffer_.size()) {
        buffer_.truncate(0);
        start_ = 0;
    }
}

LineReader::Result LineReader::next(std::size_t max_line_bytes, const WaitLimit& wait) {
    const Found found = find_line(max_line_bytes, wait);
    if (found.status != Status::line) return {found.status, {}, found.error};
    std::string line(buffer_.data() + start_, found.length);
    consume(found.length);
    return {Status::line, std::move(line)};
}

LineReader::BufferResult LineReader::next_buffer(std::size_t max_line_bytes, const WaitLimit& wait) {
    const Found found = find_line(max_line_bytes, wait);
    if (found.status != Status::line) return {found.status, {}, found.error};
    const std::size_t rest = buffer_.size() - found.length;
    // Copies whichever part is smaller. With 100 bytes held from the front, a line of 30 is copied
    // out, while a line of 60 keeps the buffer and the 40 bytes behind it are copied.
    if (start_ > 0 || rest > found.length) {
        ByteBuffer line(buffer_.view().substr(start_, found.length));
        consume(found.length);
        return {Status::line, std::move(line)};
    }
    // The line takes the buffer and what follows it, at most as long, is
    // copied out, so lines never cost more than their own length.
    ByteBuffer following(buffer_.view().substr(found.length));
    // start_ is 0 on this path and find_line has reset scanned_, so both already fit the buffer
    // that replaces this one.
    ByteBuffer line = std::move(buffer_);
    line.truncate(found.length);
    buffer_ = std::move(following);
    return {Status::line, std::move(line)};
}

// The limit is consulted only when a write cannot go on, so the descriptor must be non-blocking
// for the deadline to hold. A failure reports how many bytes had already been written.
std::expected<void, WriteFailure> write_all(int fd, std::string_view bytes, const WaitLimit& wait) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return std::unexpected(WriteFailure{WriteEnd::error, errno, written});
        // A closed reading end also counts as ready; the next write then returns the actual error.
        const WaitResult waited = wait_for_fd(fd, POLLOUT, wait);
        if (waited == WaitResult::timed_out) return std::unexpected(WriteFailure{WriteEnd::timed_out, 0, written});
        if (waited == WaitResult::stopped) return std::unexpected(WriteFailure{WriteEnd::stopped, 0, written});
        if (waited == WaitResult::error) return std::unexpected(WriteFailure{WriteEnd::error, errno, written});
    }
    return {};
}

}  // namespace veltrane::core
