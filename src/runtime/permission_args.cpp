/*
 * Hands permission settings to the runtime's adapter and checks the lists a user can enter. The
 * checks answer with an error text for the first rule broken and change nothing. The directory
 * check builds on the list check, whose limits hold before any path reaches the file system.
 */
#include "runtime/permission_args.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "core/text.hpp"
#include "runtime/agent_adapter.hpp"

namespace veltrane::runtime {
namespace {

bool is_existing_directory(const std::string& path) {
    // stat follows symbolic links, so a link to a directory counts; a failed call, such as for a
    // missing path, counts as no directory.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

ArgumentsOrRefusal permission_args(const RuntimeConfig& runtime, const ArgumentList& user_arguments) {
    const AgentAdapter* adapter = find_agent_adapter(runtime.adapter);
    // An adapter name without a record yields no arguments rather than a refusal.
    if (adapter == nullptr) return ArgumentList{};
    return adapter->permission_args(runtime, user_arguments);
}

std::string permission_conflict(std::string_view flag) {
    return core::fill(
        "The extra launch argument {} conflicts with access permissions. Configure it in permission settings or "
        "restore inherited runtime permissions.",
        {flag});
}

CheckResult check_permission_list(const std::vector<std::string>& entries) {
    const bool fits = entries.size() <= 128 && std::ranges::all_of(entries, [](const std::string& entry) {
                          // Sizes are bytes, not characters: 4096 passes, 4097 does not.
                          return entry.size() <= 4096 && entry.find('\0') == std::string::npos;
                      });
    if (fits) return {};
    return std::unexpected(
        "Permission lists allow at most 128 entries, each at most 4096 bytes and without null characters.");
}

CheckResult check_permission_directories(const std::vector<std::string>& entries) {
    if (auto list = check_permission_list(entries); !list) return list;
    for (const auto& entry : entries) {
        // The empty test must come first because front() needs a character. Comparing with the
        // trimmed text refuses "/tmp " instead of quietly correcting it.
        const bool usable = !entry.empty() && core::trim_unicode_whitespace(entry) == entry && entry.front() == '/' &&
                            is_existing_directory(entry);
        if (!usable) {
            return std::unexpected(core::fill("Additional permission directories must be existing absolute paths: {}",
                                              {entry}));
        }
    }
    return {};
}

CheckResult check_tool_rules(const std::vector<std::string>& allowed, const std::vector<std::string>& disallowed) {
    const auto malformed = [](const std::string& rule) {
        // A rule such as "  " trims to nothing and is refused first, which also keeps front() away
        // from an empty string.
        return core::trim_unicode_whitespace(rule).empty() || rule.front() == '-' ||
               rule.find_first_of("\r\n") != std::string::npos;
    };
    if (std::ranges::any_of(allowed, malformed) || std::ranges::any_of(disallowed, malformed)) {
        return std::unexpected("Claude Code tool rules cannot be empty or start with a hyphen.");
    }
    return {};
}

}  // namespace veltrane::runtime
