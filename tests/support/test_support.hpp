// Shared test helpers: temporary directories and running veltrane-cmd.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace veltrane::testing {

// A sanitizer build: its allocator reserves terabytes of shadow memory and
// dies instead of failing an allocation, so a bound on the address space
// proves nothing there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

// A fresh directory under the system temp dir, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct CmdResult {
    std::vector<core::Json> lines;  // every stdout line, parsed
    std::string stdout_text;
    std::string stderr_text;
    int exit_status = -1;

    // The answer line with this id ({"id":N,...}); fails the test when missing.
    const core::Json& answer(int id) const;
};

// Runs veltrane-cmd with `requests` as its input lines. `env` adds or
// replaces variables (an empty value removes one); XDG_DATA_HOME should be set.
// `program` replaces veltrane-cmd (a test build of it) when given.
CmdResult run_cmd(const std::vector<std::string>& requests, const std::map<std::string, std::string>& env,
                  const std::string& program = {});

// veltrane-cmd kept running, for tests that talk to it one line at a time
// or end it abruptly. Destroying the session kills what still runs.
class CmdSession {
public:
    explicit CmdSession(const std::map<std::string, std::string>& env, const std::string& program = {});
    ~CmdSession();
    CmdSession(const CmdSession&) = delete;
    CmdSession& operator=(const CmdSession&) = delete;

    pid_t pid() const { return pid_; }
    void send(std::string_view request);
    // The next output line, parsed; nothing when `limit` passes first or the output ended.
    std::optional<core::Json> read_line(std::chrono::milliseconds limit);
    // SIGKILL, then reap the process.
    void kill();
    // Closes the input and waits for the exit sequence; answers the exit status.
    int finish();
    // Sends `signal_number` with the input still open and waits for the
    // process to end; answers the exit status.
    int end_with_signal(int signal_number);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

std::string read_file(const std::filesystem::path& path);

// Whether `holds` comes true within `patience`, asked every few
// milliseconds: the one wait of the tests for what another thread or process
// brings about. Only a failing check waits the whole patience.
bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds patience = std::chrono::seconds(20));

// The process id that a child wrote to `file` as a line (waits for it to appear).
int read_pid_file(const std::filesystem::path& file);

// Waits up to two seconds for process `pid` to be gone or a zombie.
bool process_has_ended(int pid);
void write_file(const std::filesystem::path& path, std::string_view content);

// The permission bits of `path` (fails the test when it cannot be read).
mode_t file_mode(const std::filesystem::path& path);

// The bytes of tests/media/fixtures/`name` (fails the test when it is missing).
std::string media_fixture(const std::string& name);

// How many file descriptors this process holds open.
std::size_t open_descriptor_count();

}  // namespace veltrane::testing
