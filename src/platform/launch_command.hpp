// How this process was started, recorded at start-up, and starting it
// again in place of the running process (the restart after an update).
//
// The executable's path is recorded before anything can replace it on disk:
// an update swaps the installed files, and the running process's own link
// to its executable then names the old, moved-away copy.
#pragma once

#include <string>
#include <vector>

namespace veltrane::platform {

struct LaunchCommand {
    std::string executable;          // absolute path, symbolic links resolved
    std::vector<std::string> args;   // argv, the program name first
};

// Records the running executable and its arguments. Call once, early in main.
void record_launch_command();

// What was recorded; an empty executable when nothing was.
LaunchCommand recorded_launch_command();

// Replaces the process image with `command`: every descriptor is closed
// (beyond the three standard ones) and no signal stays blocked. Returns
// only when that fails, with the system's error text; the process then
// goes on as before.
std::string replace_process(const LaunchCommand& command);

}  // namespace veltrane::platform
