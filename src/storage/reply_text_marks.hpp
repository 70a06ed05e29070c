// A command-line agent's reply is all that its member printed: the texts of
// the member's stdout events, joined in their order. Those events are stored
// with the task, so the page may send a long finished reply with a mark in
// place of its text, and the save joins the stored events again:
//
//   {"id":..., "runId":"r", "memberId":"m", ...,
//    "textFromEvents":{"length":N, "fingerprint":"<16 hex digits>"}}
//
// The stored message is then byte for byte the one the page would have sent
// whole, and the reply's megabytes do not cross into the application once
// more. The mark names no events of its own: only the stdout events of the
// message's run and member within the task being saved are read. The joined
// text must have the mark's length and fingerprint, counted in UTF-16 code
// units as the page counts them; otherwise the save fails with
// kReplyTextMismatch and the page sends the reply whole.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "storage/sql_statement.hpp"

namespace veltrane::storage {

inline constexpr std::string_view kReplyTextMark = "textFromEvents";
inline constexpr std::string_view kReplyTextMismatch = "A reply's text does not match the output stored for it";

// The length in UTF-16 code units of UTF-8 text and its fingerprint: two
// 32-bit lanes over the code units, as 16 lowercase hexadecimal digits.
struct TextPrint {
    std::size_t length = 0;
    std::string fingerprint;
    friend bool operator==(const TextPrint&, const TextPrint&) = default;
};
[[nodiscard]] TextPrint print_text(std::string_view utf8);

// The statement that reads a member's stored events in their order.
inline constexpr std::string_view kMemberEventsSql =
    "SELECT json FROM events WHERE task_id=?1 AND run_id=?2 AND member_id=?3 ORDER BY position";

// A copy of `messages` with every marked reply's text joined from the task's
// stored events (read with a statement of kMemberEventsSql); none when no
// message carries a mark. A malformed mark or a message that is not a reply
// of one member is refused as such; a text that does not match its mark is
// refused with kReplyTextMismatch.
[[nodiscard]] std::expected<std::optional<core::Json>, std::string> messages_with_reply_texts(
    Statement& member_events, const std::string& task_id, const core::Json& messages);

}  // namespace veltrane::storage
