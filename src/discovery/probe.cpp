#include "discovery/probe.hpp"

#include <signal.h>

#include <chrono>
#include <thread>

#include "core/json_object_writer.hpp"
#include "core/process/child_process.hpp"
#include "core/process/output_drain.hpp"
#include "core/process/pipe_io.hpp"
#include "core/text.hpp"
#include "discovery/search_path.hpp"

namespace veltrane::discovery {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProbeTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(25);
constexpr std::size_t kReadLimit = 4096;
constexpr std::size_t kVersionMaxChars = 160;

// One output stream of the probed tool, read on its own thread: the first
// 4096 bytes are kept and the rest is read and dropped, so a verbose tool
// never meets a closed pipe. Once the tool has ended, the drain bounds the
// wait for a detached grandchild that keeps the pipe open.
void read_stream(core::UniqueFd fd, Clock::time_point deadline, const core::OutputDrain& drain, std::string& text) {
    try {
        std::string kept;
        core::DrainPacer pacer(drain, fd.get());
        while (auto limit = pacer.next_wait()) {
            limit->deadline = std::min(limit->deadline, deadline);
            const core::ReadResult read = core::read_some(fd.get(), kReadLimit, *limit);
            if (!read.bytes.empty()) {
                pacer.took(read.bytes.size());
                kept.append(read.bytes, 0, kReadLimit - kept.size());
                continue;
            }
            if (read.end != core::ReadEnd::stopped) break;  // the end, the deadline or an error
        }
        fd.reset();
        text = std::string(core::trim_unicode_whitespace(core::utf8_lossy(kept)));
    } catch (...) {
        text.clear();  // a reader that failed counts as having read nothing
    }
}

}  // namespace

std::string clean_version_line(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = core::trim_unicode_whitespace(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;

        std::string cleaned;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < line.size() && kept < kVersionMaxChars;) {
            const std::size_t at = i;
            if (core::is_control_scalar(core::next_utf8_scalar(line, i))) continue;
            cleaned.append(line.substr(at, i - at));
            ++kept;
        }
        return cleaned;
    }
    return {};
}

namespace {

// One run of the tool with --version under the 5-second limit.
ProbeResult probe_once(const std::string& resolved, bool& timed_out) {
    ProbeResult result{true, core::utf8_lossy(resolved), "", std::nullopt};
    timed_out = false;

    core::SpawnOptions command;
    command.program = resolved;
    command.args = {"--version"};
    set_command_path(command, extended_search_path());
    auto child = core::ChildProcess::spawn(command);
    if (!child) {
        result.error = core::os_error_text(child.error());
        return result;
    }
    core::ChildProcess& process = **child;

    std::string out_text, err_text;
    std::optional<core::ExitStatus> status;
    const auto started = Clock::now();
    core::OutputDrain drain;
    {
        std::jthread out_reader(read_stream, process.take_stdout(), started + kProbeTimeout, std::cref(drain),
                                std::ref(out_text));
        std::jthread err_reader(read_stream, process.take_stderr(), started + kProbeTimeout, std::cref(drain),
                                std::ref(err_text));
        for (;;) {
            auto polled = process.poll_exit();
            if (!polled) {
                result.error = core::os_error_text(polled.error());
                break;
            }
            if (*polled) {
                // Whatever the tool left running in its group ends with it.
                process.signal_group(SIGKILL);
                status = process.reap();
                break;
            }
            if (Clock::now() - started > kProbeTimeout) {
                timed_out = true;
                process.kill_group_and_reap();
                break;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        drain.begin();
        out_reader.join();
        err_reader.join();
    }

    if (timed_out) {
        result.error = "Version probe timed out after 5 seconds";
    } else if (status && !status->success()) {
        result.error = core::fill("Version probe exited with {}", {core::describe_exit_status(*status)});
    } else if (status) {
        result.version = clean_version_line(out_text.empty() ? err_text : out_text);
    }
    return result;
}

}  // namespace

ProbeResult probe_runtime_version(std::string_view executable) {
    auto resolved = resolve_runtime_executable(executable);
    if (!resolved) return {false, "", "", resolved.error()};
    bool timed_out = false;
    ProbeResult result = probe_once(*resolved, timed_out);
    // A tool's first start on a loaded machine can outlast the limit where
    // the next one, with its files in the page cache, does not: one more
    // try before a time-out counts.
    if (timed_out) result = probe_once(*resolved, timed_out);
    return result;
}

void append_probe_result_json(std::string& out, const ProbeResult& probe) {
    core::JsonObjectWriter object(out);
    object.boolean("found", probe.found);
    object.string("path", probe.path);
    object.string("version", probe.version);
    if (probe.error) {
        object.string("error", *probe.error);
    } else {
        object.null("error");
    }
    object.end();
}

std::string write_probe_result_json(const ProbeResult& probe) {
    std::string out;
    append_probe_result_json(out, probe);
    return out;
}

}  // namespace veltrane::discovery
