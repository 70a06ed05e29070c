// The processes a child started that left its process group.
//
// A child is stopped by signals to its group, but an agent's tools may run
// commands in a session or group of their own (a detached spawn, setsid):
// those outlive a stopped agent, which can no longer end them. While the
// child lives they are still its descendants in the process tree, so a stop
// finds them there and signals them with the group.
#pragma once

#include <sys/types.h>

#include <vector>

#include "core/unique_fd.hpp"

namespace veltrane::core {

// A descendant held by a pidfd, so that a signal reaches that process and no
// later one that got its id.
struct StrayProcess {
    pid_t pid = 0;
    UniqueFd handle;
};

// Adds to `strays` the living descendants of `root` (children, their
// children and so on) whose process group is not `group`; the ones already
// listed are kept. Finds nothing where /proc or pidfds are missing.
void gather_strays(pid_t root, pid_t group, std::vector<StrayProcess>& strays);

// Sends the signal to every listed process that still lives.
void signal_strays(const std::vector<StrayProcess>& strays, int signal_number);

}  // namespace veltrane::core
