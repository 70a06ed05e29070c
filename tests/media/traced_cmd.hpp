// veltrane-cmd run under strace, for the tests that check which system
// calls a command makes (never opening a device, the order of a durable
// write). Without strace the caller skips with a message.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace veltrane::testing {

struct TracedRun {
    CmdResult result;
    std::string trace;  // strace's lines, every thread's (-f)
};

inline bool strace_available() { return ::access("/usr/bin/strace", X_OK) == 0; }

// Runs `requests` with `syscalls` (strace's -e trace= list) traced.
inline TracedRun run_cmd_traced(const std::vector<std::string>& requests,
                                const std::map<std::string, std::string>& env, const std::string& syscalls,
                                const std::filesystem::path& scratch) {
    const auto log = scratch / "strace.log", wrapper = scratch / "traced-cmd";
    write_file(wrapper, "#!/bin/sh\nexec /usr/bin/strace -f -qq -o '" + log.string() + "' -e trace=" + syscalls + " '" +
                            VELTRANE_CMD_PATH + "'\n");
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    TracedRun run{run_cmd(requests, env, wrapper.string()), {}};
    run.trace = read_file(log);
    return run;
}

}  // namespace veltrane::testing
