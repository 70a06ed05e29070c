// The signature check against Debian's minisign on keys and signatures made
// for the run: both algorithms, good and broken signatures alike, and the
// signed version carried in the trusted comment.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base64.hpp"
#include "core/unique_fd.hpp"
#include "support/test_support.hpp"
#include "updates/minisign.hpp"
#include "updates/minisign_keys.hpp"

namespace veltrane::testing {
namespace {

namespace fs = std::filesystem;
using updates::MinisignPublicKey;

// Changes one thing per case and compares three verdicts: the tool's, the check on bytes in memory
// and the check on an open file.
TEST(Minisign, AgreesWithTheMinisignTool) {
    TempDir dir;
    const MinisignKeys keys(dir.path() / "key");
    const MinisignKeys other(dir.path() / "other");
    write_file(dir.path() / "package", std::string(100000, 'p'));
    const auto key = updates::read_minisign_public_key(keys.pubkey_setting());
    ASSERT_TRUE(key) << key.error();

    struct Case {
        const char* name;
        bool legacy;           // "Ed" rather than the prehashed "ED"
        std::string mutation;  // what is done to the signed package or its signature
    };
    // An empty mutation marks the cases that must verify. The others break the package, the
    // signature text, the key or the trusted comment.
    const std::vector<Case> cases = {
        {"Ed", true, ""},           {"ED", false, ""},
        {"Ed flipped", true, "flip"}, {"ED flipped", false, "flip"},
        {"Ed truncated", true, "truncate"}, {"ED truncated", false, "truncate"},
        {"ED other key", false, "other key"}, {"ED trusted comment", false, "comment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto package = dir.path() / "package";
        const auto signature = dir.path() / "package.minisig";
        // Written afresh for each case, because a flip in the case before has changed the file.
        write_file(package, std::string(100000, 'p'));
        (c.mutation == "other key" ? other : keys).sign(package, signature, "timestamp:1\tversion:0.7.3", c.legacy);
        std::string signature_text = read_file(signature);
        if (c.mutation == "flip") {
            std::string bytes = read_file(package);
            // Changes a single bit, turning one 'p' into 'q', and leaves the size as it was.
            bytes[5000] ^= 1;
            write_file(package, bytes);
        } else if (c.mutation == "truncate") {
            // The last line of a signature file is the signature over the trusted comment, so the
            // cut falls there and the package's own signature stays whole.
            signature_text.resize(signature_text.size() - 10);
        } else if (c.mutation == "comment") {
            const auto at = signature_text.find("version:0.7.3");
            // Both texts have 13 characters. Only the comment changes, so the package still
            // matches its signature and the refusal must come from the signature over the comment.
            signature_text.replace(at, 13, "version:0.7.4");
        }
        write_file(signature, signature_text);
        const bool tool = keys.tool_verifies(package, signature);
        const auto ours = updates::verify_minisign(*key, core::base64_encode(signature_text), read_file(package),
                                                   std::nullopt);
        EXPECT_EQ(ours.has_value(), tool) << (ours ? "" : ours.error());
        // Without this, the check and the tool could agree on a wrong answer, for instance if a
        // mutation had changed nothing.
        EXPECT_EQ(tool, c.mutation.empty());
        // The same read from the file as a download leaves it.
        const core::UniqueFd file(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
        // As above, std::nullopt leaves the version out, so the result rests on the signatures
        // alone.
        const auto from_file = updates::verify_minisign_file(*key, core::base64_encode(signature_text), file.get(),
                                                             fs::file_size(package), std::nullopt);
        // Compares the whole result, so both ways must also give the same error text.
        EXPECT_EQ(from_file, ours);
    }
}

TEST(Minisign, TheSignedVersionMustBeTheUpdates) {
    TempDir dir;
    const MinisignKeys keys(dir.path() / "key");
    const auto key = *updates::read_minisign_public_key(keys.pubkey_setting());
    const auto package = dir.path() / "package";
    write_file(package, "bytes");
    // The version has to be a whole field between tabs and appear once. 0.7.30 merely begins with
    // 0.7.3, a space does not separate fields, and a repeated version is refused even when both
    // copies agree.
    for (const auto& [comment, accepted] : std::vector<std::pair<std::string, bool>>{
             {"version:0.7.3", true},
             {"timestamp:1\tversion:0.7.3\tfile:x", true},
             {"version:0.7.30", false},
             {"timestamp:1 version:0.7.3", false},
             {"version:0.7.3\tversion:0.7.3", false},
             {"timestamp:1", false}}) {
        SCOPED_TRACE(comment);
        keys.sign(package, dir.path() / "sig", comment, false);
        // "bytes" must equal what was written to the package above, otherwise the cases would fail
        // on the signature and not on the version.
        const auto verified = updates::verify_minisign(key, core::base64_encode(read_file(dir.path() / "sig")),
                                                       "bytes", "0.7.3");
        EXPECT_EQ(verified.has_value(), accepted);
        if (!accepted) {
            // All four refusals give the same message, whether the version is different, repeated
            // or absent.
            EXPECT_EQ(verified.error(), "the signature was not made for version 0.7.3");
        }
    }
}

}  // namespace
}  // namespace veltrane::testing
