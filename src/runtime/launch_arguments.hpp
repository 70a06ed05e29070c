// The agent tool's argument list (without the executable) for a turn, and
// the judging of what the user typed into a runtime's launch arguments.
//
// Everything here is a pure function of the request: no lock, file or
// process is touched, except that permission directories are tested for
// existence. Each refusal is one user-facing message; the first one wins.
#pragma once

#include <algorithm>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/run_request.hpp"

namespace veltrane::runtime {

using ArgumentList = std::vector<std::string>;
using ArgumentsOrRefusal = std::expected<ArgumentList, std::string>;
using CheckResult = std::expected<void, std::string>;

// Linux refuses a single argument of 32 pages (128 KiB) or more, its
// terminating NUL counted.
inline constexpr std::size_t kMaxArgumentBytes = 128 * 1024 - 1;

// The entry point of every turn launch: the session identifier checked, the
// list of the runtime's adapter record, the argument limits checked.
[[nodiscard]] ArgumentsOrRefusal launch_arguments(const StartRequest& request);

// Every "{prompt}" and "{model}" replaced; inserted text is not scanned again
// and the argument stays one argument whatever it holds.
std::string expand_launch_placeholders(std::string_view argument, std::string_view prompt, std::string_view model);

// The request's model trimmed, else the runtime's default model trimmed (may be empty).
std::string selected_model(const StartRequest& request);

// The runtime's configured arguments expanded with the request's prompt and selected model.
ArgumentList expanded_configured_arguments(const StartRequest& request);

// The configured arguments expanded, the permission profile's arguments,
// and the selected effort checked (its arguments are dropped: the adapters
// that build on this take the effort otherwise).
struct ConfiguredArguments {
    ArgumentList expanded;
    ArgumentList permission;
};
[[nodiscard]] std::expected<ConfiguredArguments, std::string> configured_arguments(const StartRequest& request);

// The text before the first "=" (the whole text when it has none).
std::string_view flag_name(std::string_view argument);

// 1 to 256 bytes; a letter or digit first, then letters, digits, '-' or '_'.
bool is_valid_session_id(std::string_view session_id);

// Whether `text` is one of a fixed list of names.
template <std::size_t N>
bool is_one_of(std::string_view text, const std::string_view (&names)[N]) {
    return std::ranges::find(names, text) != std::end(names);
}

// Moves the items of `source`, in order, to the end of `target`.
void append_arguments(ArgumentList& target, ArgumentList&& source);

}  // namespace veltrane::runtime
