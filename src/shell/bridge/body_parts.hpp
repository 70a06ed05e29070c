// A command's request body sent in parts. A save that carries a long reply
// is one body of many megabytes; made whole in the web process it was held
// there several times at once (the script's text, its UTF-8, the message to
// this process). The page sends such a body a bounded part at a time: each
// part is put aside here, under the window it came from, and the request
// that ends the body names the command and is read as if its body were all
// the parts followed by its own. No command runs until the body is whole:
// a part that is lost or comes out of turn fails the whole body, so a failed
// part changes nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/thread_annotations.hpp"

namespace veltrane::shell {

// On a part: "<body id> <offset of the part in bytes>".
inline constexpr std::string_view kBodyPartHeader = "Veltrane-Body-Part";
// On the request that ends a body: "<body id> <bytes put aside before it>".
inline constexpr std::string_view kBodyEndHeader = "Veltrane-Body-End";

// One body in parts at a time per window (the page sends its saves one at a
// time); a body begun anew replaces one left unfinished.
class BodyParts {
public:
    // Puts `part` aside at `offset` of body `id` from `window`. Offset 0
    // begins the body; any other must be where the body put aside so far ends.
    [[nodiscard]] std::expected<void, std::string> put_aside(const std::string& window, std::string_view id,
                                                             std::uint64_t offset, std::string_view part)
        EXCLUDES(mutex_);

    // The body `id`: the `length` bytes put aside, then `last`. The parts are
    // let go whether or not they were all there.
    [[nodiscard]] std::expected<std::string, std::string> complete(const std::string& window, std::string_view id,
                                                                   std::uint64_t length, std::string last)
        EXCLUDES(mutex_);

    void forget_window(const std::string& window) EXCLUDES(mutex_);

private:
    struct Body {
        std::string id;
        std::string bytes;
    };
    core::Mutex mutex_;
    std::map<std::string, Body, std::less<>> by_window_ GUARDED_BY(mutex_);
};

}  // namespace veltrane::shell
