/*
 * Finds the processes below a root process that have moved out of a given process group, and
 * signals them through pidfds. One pass over /proc gives a list of ids, parents, groups and start
 * times, and the search walks the parent links in that list, not in the live system. Whatever it
 * adds to the caller's list is held by an open handle, so the signalling step needs no process
 * ids.
 */
#include "core/process/descendants.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


namespace veltrane::core {

namespace {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    std::uint64_t start_time = 0;  // in clock ticks since boot: with the id, names one process
};

// Fields of /proc/<pid>/stat: the command name stands in parentheses and may
// hold anything, so the fields are counted from the last ')'.
std::optional<ProcessEntry> read_process_entry(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    // A single read is enough: nothing after field 22 is used, so a cut-off tail does no harm.
    char buffer[1024];
    const ssize_t size = ::read(fd.get(), buffer, sizeof buffer);
    if (size <= 0) return std::nullopt;
    const std::string_view stat(buffer, static_cast<std::size_t>(size));
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    // After ") ": state (field 3), ppid (4), pgrp (5) ... starttime (22).
    std::string_view rest = stat.substr(close + 1);
    // For "7 (a b) S 1 7 ..." the loop starts behind the bracket and sees S as field 3, parent 1
    // as field 4 and group 7 as field 5.
    ProcessEntry entry{pid};
    for (int field = 3; field <= 22; ++field) {
        // Both searches give npos at the end of the text; clamping keeps remove_prefix in range,
        // and a missing field becomes an empty value that fails to parse.
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        const std::size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view value = rest.substr(0, end);
        rest.remove_prefix(end);
        const auto parse = [&value](auto& into) {
            return std::from_chars(value.data(), value.data() + value.size(), into).ec == std::errc();
        };
        if (field == 4 && !parse(entry.parent)) return std::nullopt;
        if (field == 5 && !parse(entry.group)) return std::nullopt;
        if (field == 22 && !parse(entry.start_time)) return std::nullopt;
    }
    return entry;
}

std::vector<ProcessEntry> list_processes() {
    std::vector<ProcessEntry> entries;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return entries;
    while (const dirent* item = ::readdir(proc)) {
        pid_t pid = 0;
        const std::string_view name(item->d_name);
        const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be a number, which leaves out entries such as "self".
        if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size()) continue;
        // A process that ended since readdir named it has no readable stat and is left out.
        if (auto entry = read_process_entry(pid)) entries.push_back(*entry);
    }
    ::closedir(proc);
    return entries;
}

}  // namespace

void gather_strays(pid_t root, pid_t group, std::vector<StrayProcess>& strays) {
    const std::vector<ProcessEntry> processes = list_processes();
    std::vector<pid_t> frontier{root};
    while (!frontier.empty()) {
        const pid_t parent = frontier.back();
        frontier.pop_back();
        for (const ProcessEntry& entry : processes) {
            if (entry.parent != parent || entry.pid == root) continue;
            // Queued before the group test, because a member of the group can have children
            // outside it. With root 100 in group 100, child 101 in group 100 and grandchild 102 in
            // group 102, 101 is only walked through and 102 is added.
            frontier.push_back(entry.pid);
            if (entry.group == group) continue;  // the group's own signal reaches it
            const bool listed = std::ranges::any_of(strays, [&](const StrayProcess& s) { return s.pid == entry.pid; });
            if (listed) continue;
            // Opened before the start time is read again: a match then shows that the handle
            // refers to the listed process. Checking first would leave a gap in which the id could
            // change hands.
            UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, entry.pid, 0)));
            if (!handle) continue;
            // The id may have passed to another process between the listing and the pidfd.
            const auto now = read_process_entry(entry.pid);
            if (!now || now->start_time != entry.start_time) continue;
            strays.push_back({entry.pid, std::move(handle)});
        }
    }
}

// Results are ignored, so a process that has already ended does not keep the rest from being
// signalled.
void signal_strays(const std::vector<StrayProcess>& strays, int signal_number) {
    for (const StrayProcess& stray : strays) {
        (void)::syscall(SYS_pidfd_send_signal, stray.handle.get(), signal_number, nullptr, 0);
    }
}

}  // namespace veltrane::core
