/*
 * Puts back the text of replies that arrived with a mark in its place. The message array is copied
 * only when some message is marked; each marked one then has its mark checked, its member's stdout
 * events joined, and the print of the result compared with the mark. All marked messages share one
 * prepared statement, which is reset before each use. The first failure ends the call, so a partly
 * filled copy is never returned.
 */
#include "storage/reply_text_marks.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/json_members.hpp"
#include "core/text.hpp"

namespace veltrane::storage {
namespace {

using core::Json;

constexpr std::string_view kMalformedMark = "A reply's text mark is malformed";

class TextPrinter {
public:
    // Feeds one UTF-16 code unit to both lanes, in unsigned 32-bit arithmetic that wraps around.
    // The page computes the same fingerprint, so a changed constant or order of operations would
    // make its marks stop matching.
    void add(char16_t unit) {
        a_ = (a_ ^ unit) * 0x01000193u;
        b_ = (std::rotl(b_, 5) ^ unit) * 0x9e3779b1u;
        ++length_;
    }
    void add_utf8(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const char32_t scalar = core::next_utf8_scalar(text, i);
            if (scalar < 0x10000) {
                add(static_cast<char16_t>(scalar));
            } else {
                // A scalar beyond 0xFFFF counts as two units, its surrogate pair: U+1F600 gives
                // 0xD83D and then 0xDE00, so its four UTF-8 bytes add 2 to the length.
                add(static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10)));
                add(static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
            }
        }
    }
    [[nodiscard]] TextPrint print() const {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (const std::uint32_t lane : {a_, b_}) {
            // Starts from the highest four bits and keeps leading zeros, so each lane gives eight
            // digits and the whole has the 16 that read_mark demands.
            for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[(lane >> shift) & 0xF];
        }
        return {length_, std::move(hex)};
    }

private:
    std::uint32_t a_ = 0x811c9dc5u;
    std::uint32_t b_ = 0x2545f491u;
    std::size_t length_ = 0;
};

// The mark's length and fingerprint, when it is one.
[[nodiscard]] std::optional<TextPrint> read_mark(const Json& mark) {
    if (!mark.is_object() || mark.size() != 2) return std::nullopt;
    const Json* length = core::find_member(mark, "length");
    const std::string* fingerprint = core::text_member(mark, "fingerprint");
    if (length == nullptr || !length->is_number_unsigned() || fingerprint == nullptr || fingerprint->size() != 16) {
        return std::nullopt;
    }
    // Uppercase digits are refused, since print() writes lowercase and the fingerprints are
    // compared as plain strings.
    for (const char c : *fingerprint) {
        if (!core::is_ascii_digit(c) && (c < 'a' || c > 'f')) return std::nullopt;
    }
    return TextPrint{length->get<std::size_t>(), *fingerprint};
}

// All the member's stdout events printed, joined in their stored order.
[[nodiscard]] std::expected<std::string, std::string> joined_stdout(Statement& member_events,
                                                                    const std::string& task_id,
                                                                    const std::string& run_id,
                                                                    const std::string& member_id) {
    member_events.reset();
    member_events.bind(1, task_id).bind(2, run_id).bind(3, member_id);
    std::string joined;
    for (;;) {
        auto row = member_events.step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return joined;
        auto stored = member_events.column_text(0);
        if (!stored) return std::unexpected(std::move(stored.error()));
        auto event = core::parse_json(*stored);
        if (!event) return std::unexpected(stored_json_fault(member_events.database(), event.error()));
        // Events of other kinds are passed over. A member without stdout events gives an empty
        // string, which still has to match the mark.
        if (!core::text_member_is(*event, "kind", "stdout")) continue;
        if (const std::string* text = core::text_member(*event, "text")) joined += *text;
    }
}

[[nodiscard]] std::expected<void, std::string> fill_reply_text(Statement& member_events, const std::string& task_id,
                                                               Json& message) {
    // The caller has already found the mark in this message, so the iterator is used without a
    // check against end().
    const auto mark = message.find(kReplyTextMark);
    const auto expected = read_mark(*mark);
    const std::string* run_id = core::text_member(message, "runId");
    const std::string* member_id = core::text_member(message, "memberId");
    // A message with both a mark and a text is refused, rather than one of them being preferred.
    if (!expected || run_id == nullptr || member_id == nullptr || message.contains("text")) {
        return std::unexpected(std::string(kMalformedMark));
    }
    auto text = joined_stdout(member_events, task_id, *run_id, *member_id);
    if (!text) return std::unexpected(std::move(text.error()));
    if (print_text(*text) != *expected) return std::unexpected(std::string(kReplyTextMismatch));
    // Erased while the iterator from find is still good, before the insertion below changes the
    // object.
    message.erase(mark);
    message["text"] = std::move(*text);
    return {};
}

}  // namespace

TextPrint print_text(std::string_view utf8) {
    TextPrinter printer;
    printer.add_utf8(utf8);
    return printer.print();
}

std::expected<std::optional<Json>, std::string> messages_with_reply_texts(Statement& member_events,
                                                                         const std::string& task_id,
                                                                         const Json& messages) {
    const auto marked = [](const Json& message) { return message.is_object() && message.contains(kReplyTextMark); };
    // An empty optional tells the caller that `messages` can be used as it is. A value that is not
    // an array gets the same answer and is not an error here.
    if (!messages.is_array() || std::none_of(messages.begin(), messages.end(), marked)) return std::nullopt;
    Json filled = messages;
    for (auto& message : filled) {
        if (!marked(message)) continue;
        if (auto done = fill_reply_text(member_events, task_id, message); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    return filled;
}

}  // namespace veltrane::storage
