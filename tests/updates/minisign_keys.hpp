// A minisign key pair made for the test run with Debian's minisign, and
// signatures made with it.
#pragma once

#include <filesystem>
#include <string>

namespace veltrane::testing {

class MinisignKeys {
public:
    // Makes the pair as `stem`.pub and `stem`.key.
    explicit MinisignKeys(const std::filesystem::path& stem);

    // The updater setting: the base64 of the public-key file.
    std::string pubkey_setting() const;
    // Signs `file` into `signature` with `trusted_comment`; `legacy` makes an "Ed" signature.
    void sign(const std::filesystem::path& file, const std::filesystem::path& signature,
              const std::string& trusted_comment, bool legacy) const;
    // The base64 of a fresh signature of `file`, as a manifest carries it.
    std::string signature_setting(const std::filesystem::path& file, const std::string& version) const;
    bool tool_verifies(const std::filesystem::path& file, const std::filesystem::path& signature) const;

private:
    std::filesystem::path public_key_;
    std::filesystem::path secret_key_;
};

}  // namespace veltrane::testing
