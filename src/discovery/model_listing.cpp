#include "discovery/model_listing.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <span>

#include "core/text.hpp"
#include "core/unique_fd.hpp"
#include "discovery/config_file.hpp"

namespace veltrane::discovery {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kListingDeadline = std::chrono::seconds(5);
constexpr auto kPause = std::chrono::milliseconds(10);
constexpr std::size_t kReadChunk = 8192;

// What one call knows about its child.
struct ListingState {
    bool exited = false;        // seen to have ended (not yet reaped)
    bool group_killed = false;  // its process group was sent SIGKILL
};

// One output stream of the child: its pipe, what came through it, and
// whether it has reached its end (no writer left).
struct ListingStream {
    core::UniqueFd fd;
    std::string text;
    bool at_end = false;
};

// Waits at most `span` for data on the streams that may still bring some,
// so that data that arrives ends the pause at once; when none may (a pipe
// at its end would wake the wait at once, every time), for the child's exit.
void wait_for_output(core::ChildProcess& child, std::span<ListingStream> streams, Clock::duration span) {
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(span);
    if (millis.count() <= 0) return;
    pollfd entries[2];
    nfds_t count = 0;
    for (const ListingStream& stream : streams) {
        if (!stream.at_end) entries[count++] = pollfd{stream.fd.get(), POLLIN, 0};
    }
    if (count == 0) {
        (void)child.wait_exit_until(Clock::now() + span);  // seen (not reaped) by the next pass
        return;
    }
    (void)::poll(entries, count, static_cast<int>(millis.count()));
}

bool make_non_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

enum class ReadStep { data, nothing, interrupted };

// One read of one stream; data beyond 2 MiB fails the listing.
[[nodiscard]] std::expected<ReadStep, ListingFailure> read_once(ListingStream& stream, char (&buffer)[kReadChunk]) {
    if (stream.at_end) return ReadStep::nothing;
    const ssize_t count = ::read(stream.fd.get(), buffer, sizeof buffer);
    if (count > 0) {
        const std::size_t room = stream.text.size() < kMaxConfigBytes ? kMaxConfigBytes - stream.text.size() : 0;
        if (static_cast<std::size_t>(count) > room) return std::unexpected(ListingFailure::too_large);
        stream.text.append(buffer, static_cast<std::size_t>(count));
        return ReadStep::data;
    }
    if (count == 0) {
        stream.at_end = true;
        return ReadStep::nothing;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadStep::nothing;
    if (errno == EINTR) return ReadStep::interrupted;
    return std::unexpected(ListingFailure::read_failed);
}

// Reads the child's standard output (and its standard error, when
// `streams` has two) until the child has ended and the pipes are drained.
[[nodiscard]] std::expected<void, ListingFailure> read_listing(core::ChildProcess& child, std::span<ListingStream> streams,
                                                 ListingState& state) {
    for (const ListingStream& stream : streams) {
        if (!stream.fd || !make_non_blocking(stream.fd.get())) return std::unexpected(ListingFailure::read_failed);
    }

    const auto started = Clock::now();
    char buffer[kReadChunk];
    for (;;) {
        if (Clock::now() - started >= kListingDeadline) return std::unexpected(ListingFailure::timeout);

        if (!state.exited) {
            const auto polled = child.poll_exit();
            if (!polled) return std::unexpected(ListingFailure::status_failed);
            if (*polled) {
                // The leader is a zombie that still holds the group id: what
                // it left running in its group ends now, so nothing of the
                // group can hold a pipe open past this point.
                if (!state.group_killed) {
                    child.signal_group(SIGKILL);
                    state.group_killed = true;
                }
                state.exited = true;
                if (!(*polled)->success()) return std::unexpected(ListingFailure::failed);
            }
        }

        bool again = false;  // data flows (or a read was interrupted): no pause
        for (ListingStream& stream : streams) {
            const auto step = read_once(stream, buffer);
            if (!step) return std::unexpected(step.error());
            again = again || *step != ReadStep::nothing;
        }
        if (again) continue;
        // After the exit, what is not in the pipes now belongs to a process
        // outside the group: the output is complete.
        if (state.exited) return {};
        wait_for_output(child, streams, std::min<Clock::duration>(kPause, kListingDeadline - (Clock::now() - started)));
    }
}

}  // namespace

std::string_view listing_failure_suffix(ListingFailure failure) {
    switch (failure) {
        case ListingFailure::start_failed: return "start_failed";
        case ListingFailure::read_failed: return "read_failed";
        case ListingFailure::timeout: return "timeout";
        case ListingFailure::status_failed: return "status_failed";
        case ListingFailure::failed: return "failed";
        case ListingFailure::too_large: return "too_large";
        case ListingFailure::invalid_utf8: return "invalid_utf8";
    }
    return "failed";
}

std::string listing_failure_code(std::string_view prefix, ListingFailure failure) {
    std::string code(prefix);
    code += listing_failure_suffix(failure);
    return code;
}

void end_model_listing(core::ChildProcess& child, bool group_killed) {
    if (!group_killed) child.signal_group(SIGKILL);
    child.signal(SIGKILL);  // it may have ended already
    child.reap();
}

std::expected<std::string, ListingFailure> run_model_listing(const core::SpawnOptions& command,
                                                            std::string* error_output) {
    auto spawned = core::ChildProcess::spawn(command);
    if (!spawned) return std::unexpected(ListingFailure::start_failed);
    core::ChildProcess& child = **spawned;

    ListingState state;
    std::expected<void, ListingFailure> read;
    std::string output;
    {
        ListingStream streams[2];
        streams[0].fd = child.take_stdout();
        const std::size_t count = error_output != nullptr ? 2 : 1;
        if (count == 2) streams[1].fd = child.take_stderr();
        read = read_listing(child, std::span(streams, count), state);
        output = std::move(streams[0].text);
        if (error_output != nullptr) *error_output = std::move(streams[1].text);
    }  // the pipes close here, before the child is ended
    end_model_listing(child, state.group_killed);
    if (!read) return std::unexpected(read.error());
    if (!core::is_valid_utf8(output)) return std::unexpected(ListingFailure::invalid_utf8);
    return output;
}

}  // namespace veltrane::discovery
