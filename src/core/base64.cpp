/*
 * Turns bytes into Base64 text and back. One alphabet string drives both directions: encoding
 * indexes it with six-bit groups, and a table inverted from it at compile time gives decoding one
 * lookup per character. Encoding has no failure path and relies on an output buffer sized
 * beforehand, while decoding stops at the first character or group that breaks the canonical form.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>

namespace veltrane::core {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet, '=' among them, stay at -1. Zero could not mark them, because it is
// the value of 'A'.
constexpr std::array<std::int8_t, 256> make_decode_table() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kDecode = make_decode_table();
}  // namespace

void base64_encode_into(std::string_view bytes, char* out) {
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        *out++ = kAlphabet[(n >> 18) & 63];
        *out++ = kAlphabet[(n >> 12) & 63];
        *out++ = kAlphabet[(n >> 6) & 63];
        *out++ = kAlphabet[n & 63];
    }
    // One or two leftover bytes still fill four characters. A lone "M" (0x4D) gives n = 0x4D0000,
    // so symbols 19 and 16, then two '=': "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        *out++ = kAlphabet[(n >> 18) & 63];
        *out++ = kAlphabet[(n >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        *out++ = '=';
    }
}

std::string base64_encode(std::string_view bytes) {
    std::string out(base64_encoded_size(bytes.size()), '\0');
    base64_encode_into(bytes, out.data());
    return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected(std::string("Invalid base64 length"));
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t n = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Elsewhere '=' is not padding and falls through to the table, where its -1 refuses
            // it.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++padding;
                n <<= 6;
                continue;
            }
            const std::int8_t value = kDecode[static_cast<unsigned char>(c)];
            // The padding test refuses a symbol that follows '=', as in "QQ=A".
            if (value < 0 || padding > 0) return std::unexpected(std::string("Invalid base64 character"));
            n = (n << 6) | static_cast<std::uint32_t>(value);
        }
        // Padding leaves low bits of the last symbol unused: they must be
        // zero, or two texts ("QQ==", "QR==") would decode to the same byte.
        const std::uint32_t unused = padding == 2 ? 0xFFFF : padding == 1 ? 0xFF : 0;
        if ((n & unused) != 0) return std::unexpected(std::string("Invalid base64 padding bits"));
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        if (padding < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (padding < 1) out.push_back(static_cast<char>(n & 0xFF));
    }
    return out;
}

}  // namespace veltrane::core
