// minisign signatures, verified with libsodium: a public key and a
// signature file, each given as the base64 of the file minisign writes.
// Both algorithms are accepted: "Ed" (Ed25519 over the bytes) and "ED"
// (Ed25519 over their BLAKE2b-512 hash). The trusted comment is covered by
// the global signature; a required version must appear in it as the
// tab-separated token "version:{version}".
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::updates {

struct MinisignPublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

// From the base64 of a public-key file ("untrusted comment: ..." and the key line).
[[nodiscard]] std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view setting);

// Nothing when `signature` (the base64 of a .minisig file) verifies
// `message` with `key`, its trusted comment included, and names
// `required_version` when one is given; otherwise the reason.
[[nodiscard]] std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                             std::string_view message,
                                                             std::optional<std::string_view> required_version);

// The same for the first `size` bytes of the open `file`, read a piece at a
// time (mapped instead for the rare signatures over the bytes themselves).
[[nodiscard]] std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key,
                                                                  std::string_view signature, int file,
                                                                  std::uint64_t size,
                                                                  std::optional<std::string_view> required_version);

}  // namespace veltrane::updates
