/*
 * Compares small text, Base64, id and clock helpers with exact strings and bytes. Ill-formed input
 * is written as byte escapes, so the source itself stays readable text. utf8_lossy is first
 * checked against fixed bytes and then serves as the measure for is_valid_utf8 and
 * make_valid_utf8.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "core/base64.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"

namespace veltrane::core {
namespace {

TEST(Fill, ReplacesPlaceholdersInOrderAndKeepsOtherBraces) {
    EXPECT_EQ(fill("Command {} not found", {"x"}), "Command x not found");
    // Filling is a single pass from left to right: "{a}" is no placeholder, the inserted "{}" is
    // not filled again, and the last "{}" stays because the values have run out.
    EXPECT_EQ(fill("{a} {} {} {}", {"1", "{}"}), "{a} 1 {} {}");
}

TEST(OsErrorText, NamesTheErrorAndItsNumber) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(EEXIST), "File exists (os error 17)");
}

TEST(DebugQuote, EscapesLikeADebugString) {
    EXPECT_EQ(debug_quote("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u{1}\"");
}

TEST(Utf8Lossy, ReplacesInvalidSequences) {
    EXPECT_EQ(utf8_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
    // The literal is split because "\xFFb" would be read as one hex escape.
    EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");            // truncated sequence: one replacement
    // 0xED cannot be followed by 0xA0, so no byte here belongs to a valid start and each is
    // replaced alone. Above, E2 82 is a proper beginning cut short and counts as one.
    EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

TEST(Utf8Validity, AgreesWithTheLossyDecoderOnEitherSideOfTheAsciiBlocks) {
    // The 0xFF stands at index 7 in one text and at index 8 in the next, the last byte of an
    // eight-byte block and the first after it. Also covered are an overlong form, C0 AF, and a
    // value above U+10FFFF, F4 90 80 80.
    const std::string texts[] = {"",          "plain ascii, longer than eight",  "1234567\xFF",  "12345678\xFF",
                                 "12345678\xC3\xA9 and on", "\xC0\xAF", "abcdefg\xE2\x82", "\xF4\x90\x80\x80",
                                 "\xF0\x9F\x98\x80 twelve bytes"};
    for (const auto& text : texts) {
        EXPECT_EQ(is_valid_utf8(text), utf8_lossy(text) == text) << text;
        std::string made = text;
        make_valid_utf8(made);
        EXPECT_EQ(made, utf8_lossy(text));
    }
}

TEST(TrimUnicodeWhitespace, RemovesEveryWhiteSpaceCharacterAtBothEnds) {
    EXPECT_EQ(trim_unicode_whitespace(" \t\r\n codex \x0B\x0C"), "codex");
    // Leading U+0085, U+00A0 and U+3000 and trailing U+2028 and U+200A go; the space inside stays.
    EXPECT_EQ(trim_unicode_whitespace("\xC2\x85\xC2\xA0\xE3\x80\x80" "a b" "\xE2\x80\xA8\xE2\x80\x8A"), "a b");
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");  // zero width space is not white space
    EXPECT_EQ(trim_unicode_whitespace("caf\xC3\xA9"), "caf\xC3\xA9");
    // The invalid byte is not white space, so it also shields the space before it.
    EXPECT_EQ(trim_unicode_whitespace("a \xFF"), "a \xFF");
    EXPECT_EQ(trim_unicode_whitespace(" \xE3\x80\x80 "), "");
}

TEST(NextUtf8Scalar, DecodesAndStepsOverInvalidBytes) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
    // next_utf8_scalar moves the index itself, here by 1, 2, 3, 4 and 1 bytes. It must advance on
    // invalid input too, or the loop would not end.
    std::size_t i = 0;
    std::vector<char32_t> got;
    while (i < text.size()) got.push_back(next_utf8_scalar(text, i));
    EXPECT_EQ(got, (std::vector<char32_t>{U'a', 0xE9, 0x20AC, 0x1F600, 0xFFFD}));
}

TEST(Uuid, IsRandomVersion4) {
    const std::string a = new_uuid_v4(), b = new_uuid_v4();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    // In the 8-4-4-4-12 layout index 14 is the version digit, and index 19 holds the variant,
    // whose top bits 10 allow just 8, 9, a or b.
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
    EXPECT_EQ(a[8], '-');
    EXPECT_EQ(a[23], '-');
}

TEST(Clock, FormatsUtcWithTruncatedMilliseconds) {
    using namespace std::chrono;
    // 42999 microseconds are 42.999 ms: rounding would print .043, truncation prints .042.
    const auto at = system_clock::time_point(seconds(1772355907) + microseconds(42999));
    EXPECT_EQ(format_utc_millis(at), "2026-03-01T09:05:07.042Z");
    EXPECT_EQ(utc_now_millis().size(), 24u);
}

TEST(Base64, RoundTripsAndRefusesGarbage) {
    // Lengths 0 to 4 cover each amount of padding. The last text needs its explicit length, or it
    // would end at the leading zero byte.
    for (const std::string& text : {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("abcd"), std::string("\0\xff\x10", 3)}) {
        EXPECT_EQ(*base64_decode(base64_encode(text)), text);
    }
    EXPECT_EQ(base64_encode("abcd"), "YWJjZA==");
    EXPECT_EQ(*base64_decode("QQ=="), "A");
    EXPECT_EQ(*base64_decode("QUI="), "AB");
    // Padding is required and may stand only at the end, and white space is refused. "QR==" and
    // "QUJ=" have the right shape but carry set bits that belong to no byte; "QQ==" and "QUI=" are
    // the forms with those bits zero.
    for (const std::string_view refused : {"YW=j", "abc", "QQ=", "QQ", "QR==", "QUJ=", "QUJD\n", "QU JD", "=QUJ", "QQ==QUJD"}) {
        EXPECT_FALSE(base64_decode(refused)) << refused;
    }
}

}  // namespace
}  // namespace veltrane::core
