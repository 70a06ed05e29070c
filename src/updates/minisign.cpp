/*
 * Decides whether a package and its trusted comment were signed with a given key. Both verifying
 * entry points go through verify_signature, which decodes the signature file, compares key ids,
 * has a callback check the package's own signature, then checks the global signature and last the
 * version token. The callback is the difference between them: one works on bytes in memory, the
 * other on an open file, hashed piece by piece or mapped. The first failed step returns its
 * reason, so success means that every step held.
 */
#include "updates/minisign.hpp"

#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "core/base64.hpp"
#include "core/text.hpp"

namespace veltrane::updates {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// A downloaded package is hashed this much at a time.
constexpr std::size_t kReadPiece = 1 << 20;

// libsodium has to be initialised before it is used, and call_once makes concurrent first callers
// wait for that. sodium_init returns 1 when it had already been run, hence >= 0. A failure is
// remembered: later calls return false without a new try.
bool sodium_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// The lines are views into `text`, so the decoded string has to outlive them. A final newline adds
// no empty line and one carriage return per line is dropped: "a\r\nb\n" gives "a" and "b", while a
// blank line in the middle stays and counts as a line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> split_tabs(std::string_view text) {
    std::vector<std::string_view> tokens;
    for (;;) {
        const std::size_t tab = text.find('\t');
        tokens.push_back(text.substr(0, tab));
        if (tab == std::string_view::npos) return tokens;
        text.remove_prefix(tab + 1);
    }
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::expected<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view setting) {
    const auto file = core::base64_decode(setting);
    if (!file) return std::unexpected(std::string("the public key is not valid base64"));
    const auto lines = split_lines(*file);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
        return std::unexpected(std::string("the public key is not a minisign public key"));
    }
    const auto key = core::base64_decode(lines[1]);
    // The 42 bytes are the two letters "Ed", 8 bytes of key id and 32 bytes of key, which the
    // copies below take from offsets 2 and 10. The size check has to come before them, as nothing
    // after it looks at the length.
    if (!key || key->size() != 42 || key->compare(0, 2, "Ed") != 0) {
        return std::unexpected(std::string("the public key is not a minisign Ed25519 key"));
    }
    MinisignPublicKey decoded;
    std::memcpy(decoded.key_id.data(), key->data() + 2, 8);
    std::memcpy(decoded.key.data(), key->data() + 10, 32);
    return decoded;
}

namespace {

// Whether the package's own signature holds: Ed25519 over its BLAKE2b-512
// hash when `prehashed`, else over its bytes; or why it could not be read.
using PackageCheck = std::function<std::expected<bool, std::string>(bool prehashed, const unsigned char* signature,
                                                                    const unsigned char* public_key)>;

[[nodiscard]] std::expected<void, std::string> verify_signature(const MinisignPublicKey& key,
                                                                std::string_view signature,
                                                                std::optional<std::string_view> required_version,
                                                                const PackageCheck& check_package) {
    // Comes before any other libsodium call; the callbacks rely on it and do not initialise the
    // library themselves.
    if (!sodium_ready()) return std::unexpected(std::string("the signature library could not start"));
    const auto file = core::base64_decode(core::trim_unicode_whitespace(signature));
    if (!file) return std::unexpected(std::string("the signature is not valid base64"));
    const auto lines = split_lines(*file);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        return std::unexpected(std::string("the signature is not a minisign signature"));
    }
    const auto signature_line = core::base64_decode(lines[1]);
    const auto global = core::base64_decode(lines[3]);
    // 74 is 2 letters of algorithm, 8 bytes of key id and the 64 signature bytes; the fixed
    // offsets further down depend on it.
    if (!signature_line || signature_line->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
        return std::unexpected(std::string("the signature is not a minisign signature"));
    }
    const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED") {
        return std::unexpected(std::string("the signature uses an unknown algorithm"));
    }
    // A different key id gets its own message here, before the package is read or hashed at all.
    if (std::memcmp(signature_line->data() + 2, key.key_id.data(), 8) != 0) {
        return std::unexpected(std::string("the signature was made with another key"));
    }
    const auto* package_signature = bytes(*signature_line) + 10;
    const auto verified = check_package(algorithm == "ED", package_signature, key.key.data());
    if (!verified) return std::unexpected(verified.error());
    if (!*verified) return std::unexpected(std::string("the signature does not match the package"));

    const std::string_view trusted_comment = lines[2].substr(kTrusted.size());
    // The global signature covers the 64 raw bytes of the package signature followed by the
    // comment's text without its 17-character prefix. This ties the comment to this one signature,
    // so a comment moved over from another signature file fails below.
    std::string signed_comment(std::string_view(*signature_line).substr(10, crypto_sign_BYTES));
    signed_comment += trusted_comment;
    if (crypto_sign_verify_detached(bytes(*global), bytes(signed_comment), signed_comment.size(), key.key.data()) != 0) {
        return std::unexpected(std::string("the trusted comment does not match its signature"));
    }
    // The version is looked up only after the comment has been verified. With 1.4.0 required, a
    // single token "version:1.4.0" passes and "version:1.4.0-beta" does not. Two version tokens
    // fail even if both match, so `matches`, which holds the result of the last one, only counts
    // when there was exactly one.
    if (required_version) {
        const std::string expected = core::fill("version:{}", {*required_version});
        std::size_t version_tokens = 0;
        bool matches = false;
        for (const std::string_view token : split_tabs(trusted_comment)) {
            if (!token.starts_with("version:")) continue;
            ++version_tokens;
            matches = token == expected;
        }
        if (version_tokens != 1 || !matches) {
            return std::unexpected(core::fill("the signature was not made for version {}", {*required_version}));
        }
    }
    return {};
}

// Reads errno, so it has to be called directly after the failed call, before anything else can
// change it.
std::string unreadable_package() {
    return core::fill("could not read the downloaded package: {}", {core::os_error_text(errno)});
}

// Ed25519 over the BLAKE2b-512 hash of the file's first `size` bytes, read a piece at a time.
[[nodiscard]] std::expected<bool, std::string> file_hash_verifies(int file, std::uint64_t size,
                                                                  const unsigned char* signature,
                                                                  const unsigned char* public_key) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<unsigned char> piece(kReadPiece);
    // A 2.5 MiB file takes reads of 1, 1 and 0.5 MiB. A short read only moves `at` by what
    // arrived, and the next pread continues from there. pread takes its own offset, so the
    // descriptor's file position neither matters nor changes.
    for (std::uint64_t at = 0; at < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - at));
        const ssize_t got = ::pread(file, piece.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(unreadable_package());
        // End of file before `size` bytes: without this return `at` would stop growing and the
        // loop would not end.
        if (got == 0) return std::unexpected(std::string("the downloaded package is shorter than it was"));
        crypto_generichash_update(&state, piece.data(), static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    return crypto_sign_verify_detached(signature, hash, sizeof hash, public_key) == 0;
}

// Ed25519 over the bytes themselves needs them all at once: the file is
// mapped, not copied (only old signatures are made this way).
[[nodiscard]] std::expected<bool, std::string> file_bytes_verify(int file, std::uint64_t size,
                                                                 const unsigned char* signature,
                                                                 const unsigned char* public_key) {
    // mmap refuses a length of zero, so the empty file is checked without a mapping.
    if (size == 0) return crypto_sign_verify_detached(signature, nullptr, 0, public_key) == 0;
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
    if (mapped == MAP_FAILED) return std::unexpected(unreadable_package());
    const bool holds =
        crypto_sign_verify_detached(signature, static_cast<const unsigned char*>(mapped), size, public_key) == 0;
    ::munmap(mapped, size);
    return holds;
}

}  // namespace

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                 std::string_view message,
                                                 std::optional<std::string_view> required_version) {
    return verify_signature(key, signature, required_version,
                            [message](bool prehashed, const unsigned char* package_signature,
                                      const unsigned char* public_key) -> std::expected<bool, std::string> {
                                if (!prehashed) {
                                    return crypto_sign_verify_detached(package_signature, bytes(message),
                                                                       message.size(), public_key) == 0;
                                }
                                // Same hash length and no key, as in file_hash_verifies, so both
                                // ways give one answer for equal bytes.
                                unsigned char hash[crypto_generichash_BYTES_MAX];
                                crypto_generichash(hash, sizeof hash, bytes(message), message.size(), nullptr, 0);
                                return crypto_sign_verify_detached(package_signature, hash, sizeof hash,
                                                                   public_key) == 0;
                            });
}

std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key, std::string_view signature,
                                                      int file, std::uint64_t size,
                                                      std::optional<std::string_view> required_version) {
    return verify_signature(key, signature, required_version,
                            [file, size](bool prehashed, const unsigned char* package_signature,
                                         const unsigned char* public_key) {
                                return prehashed ? file_hash_verifies(file, size, package_signature, public_key)
                                                 : file_bytes_verify(file, size, package_signature, public_key);
                            });
}

}  // namespace veltrane::updates
