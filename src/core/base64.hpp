#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace veltrane::core {

// Standard alphabet with padding.
std::string base64_encode(std::string_view bytes);

// The length of the Base64 text of `byte_count` bytes.
constexpr std::size_t base64_encoded_size(std::size_t byte_count) { return (byte_count + 2) / 3 * 4; }

// Writes the Base64 text of `bytes` to `out`, which has room for
// base64_encoded_size(bytes.size()) characters: for callers that build a
// larger text in one buffer of its final length.
void base64_encode_into(std::string_view bytes, char* out);

// Strict and canonical: a multiple of four characters of the standard
// alphabet, "=" padding only at the end, unused bits of the last symbol zero,
// no whitespace. Anything else is refused.
[[nodiscard]] std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace veltrane::core
