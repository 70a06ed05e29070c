/*
 * Leaves all key making, signing and checking to the minisign command-line tool, run as a child
 * process with its output discarded. The constructor has to make the pair before anything else can
 * work, and the settings are the base64 of whole files the tool wrote.
 */
#include "updates/minisign_keys.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "core/base64.hpp"
#include "support/test_support.hpp"

extern char** environ;

namespace veltrane::testing {
namespace {

// Gives the exit code, or -1 if the program could not be started or was ended by a signal, so only
// 0 means success.
int run_quietly(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With no input to read, a prompt meets the end of the file instead of holding up the test.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

MinisignKeys::MinisignKeys(const std::filesystem::path& stem)
    : public_key_(stem.string() + ".pub"), secret_key_(stem.string() + ".key") {
    // -W makes a key without a password, which lets sign() run unattended; -f overwrites an
    // existing pair.
    EXPECT_EQ(run_quietly({"minisign", "-G", "-f", "-W", "-p", public_key_.string(), "-s", secret_key_.string()}), 0);
}

std::string MinisignKeys::pubkey_setting() const { return core::base64_encode(read_file(public_key_)); }

void MinisignKeys::sign(const std::filesystem::path& file, const std::filesystem::path& signature,
                        const std::string& trusted_comment, bool legacy) const {
    std::vector<std::string> args = {"minisign", "-S", "-s", secret_key_.string(), "-m", file.string(),
                                     "-x", signature.string(), "-t", trusted_comment};
    if (legacy) args.push_back("-l");
    EXPECT_EQ(run_quietly(args), 0);
}

std::string MinisignKeys::signature_setting(const std::filesystem::path& file, const std::string& version) const {
    const auto signature = file.string() + ".minisig";
    // The tab separates the fields of the trusted comment, and the version is read from one of
    // them.
    sign(file, signature, "timestamp:1\tversion:" + version, false);
    return core::base64_encode(read_file(signature));
}

bool MinisignKeys::tool_verifies(const std::filesystem::path& file, const std::filesystem::path& signature) const {
    return run_quietly({"minisign", "-V", "-p", public_key_.string(), "-m", file.string(), "-x", signature.string()}) == 0;
}

}  // namespace veltrane::testing
