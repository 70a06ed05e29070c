/*
 * Joins a request body from parts held per window under one mutex: put_aside appends them in
 * order, and complete takes the result out and adds the last piece.
 */
#include "shell/bridge/body_parts.hpp"

#include "core/text.hpp"

namespace veltrane::shell {

std::expected<void, std::string> BodyParts::put_aside(const std::string& window, std::string_view id,
                                                      std::uint64_t offset, std::string_view part) {
    core::MutexLock lock(mutex_);
    if (offset == 0) {
        by_window_[window] = Body{std::string(id), std::string(part)};
        return {};
    }
    auto body = by_window_.find(window);
    // After a first part of 4 bytes the next must come at offset 4; offset 8 drops this body, so
    // its later parts fail too. A part with another id is refused but leaves the body in place.
    if (body == by_window_.end() || body->second.id != id || body->second.bytes.size() != offset) {
        if (body != by_window_.end() && body->second.id == id) by_window_.erase(body);
        return std::unexpected(core::fill("A part of request body {} came out of turn.", {std::string(id)}));
    }
    body->second.bytes.append(part);
    return {};
}

std::expected<std::string, std::string> BodyParts::complete(const std::string& window, std::string_view id,
                                                            std::uint64_t length, std::string last) {
    // A length of 0 means nothing was put aside, so the last piece is the whole body.
    if (length == 0) return last;
    std::string whole;
    {
        core::MutexLock lock(mutex_);
        auto body = by_window_.find(window);
        if (body == by_window_.end() || body->second.id != id) {
            return std::unexpected(core::fill("Request body {} has no parts put aside.", {std::string(id)}));
        }
        // Taken out before the length is checked, so a short body is not kept after its error.
        whole = std::move(body->second.bytes);
        by_window_.erase(body);
    }
    if (whole.size() != length) {
        return std::unexpected(core::fill("Request body {} lacks parts: {} of {} bytes came.",
                                          {std::string(id), std::to_string(whole.size()), std::to_string(length)}));
    }
    whole.append(last);
    return whole;
}

void BodyParts::forget_window(const std::string& window) {
    core::MutexLock lock(mutex_);
    by_window_.erase(window);
}

}  // namespace veltrane::shell
