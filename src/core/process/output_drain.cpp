#include "core/process/output_drain.hpp"

#include <sys/ioctl.h>

#include <algorithm>

namespace veltrane::core {

namespace {

// What a pipe holds unread right now.
std::size_t buffered_bytes(int fd) {
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<std::size_t>(count);
}

}  // namespace

std::optional<WaitLimit> DrainPacer::next_wait() {
    if (drain_.abandoned()) return std::nullopt;
    if (!drain_.started()) return WaitLimit::until_stopped(drain_.flag());
    if (!owed_) owed_ = buffered_bytes(fd_);
    const auto now = Clock::now();
    // The bytes are there, so a read does not wait; the grace only bounds a
    // read that would (a line reader reads on within one call).
    if (*owed_ > 0) return WaitLimit::until(now + kDrainIdleGrace);
    if (!deadline_) deadline_ = now + kDrainLimit;
    if (now >= *deadline_) return std::nullopt;
    return WaitLimit::until(std::min(now + kDrainIdleGrace, *deadline_));
}

void DrainPacer::took(std::size_t bytes) {
    if (owed_) *owed_ -= std::min(*owed_, bytes);
}

}  // namespace veltrane::core
