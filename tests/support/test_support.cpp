/*
 * Runs a program under test as a child process with a chosen environment, and hands tests what it
 * wrote and how it ended. run_cmd() serves one-shot runs through files in a TempDir, while
 * CmdSession keeps pipes open and holds the child's pid, its own pipe ends and the bytes read past
 * the last line. Both build the child's variables with Environment and report a failed start as a
 * test failure. The waiting helpers poll through eventually(), and the file helpers serve the
 * other helpers as well as the tests.
 */
#include "support/test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace veltrane::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-test-XXXXXX").string();
    // mkdtemp() replaces the X's inside `pattern` itself, so the real name is known only after the
    // call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only directories behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory() follows links, so links are ruled out: otherwise the mode of a directory
        // outside the tree would change. The bits are added before increment() steps down, as an
        // unreadable directory could not be listed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

const core::Json& CmdResult::answer(int id) const {
    for (const auto& line : lines) {
        if (line.is_object() && line.contains("id") && line["id"] == id) return line;
    }
    // A missing answer fails the test without stopping it, so the caller gets a reference to a
    // static empty object and can go on.
    ADD_FAILURE() << "no answer with id " << id << " in:\n" << stdout_text << "\nstderr:\n" << stderr_text;
    static const core::Json missing = core::Json::object();
    return missing;
}

// A file that cannot be opened reads as empty text, which read_pid_file() and process_has_ended()
// rely on.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool eventually(const std::function<bool()>& holds, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int read_pid_file(const std::filesystem::path& file) {
    std::string text;
    if (eventually([&] {
            text = read_file(file);
            // The closing newline shows that the number is complete; without it "12" could be
            // taken from a half-written "1234".
            return !text.empty() && text.back() == '\n';
        }, std::chrono::seconds(10))) {
        return std::stoi(text);
    }
    ADD_FAILURE() << "no process id in " << file;
    return -1;
}

bool process_has_ended(int pid) {
    return eventually(
        [&] {
            const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
            // The process name may itself hold spaces and ")", so the last one ends it: in "42 (a)
            // b) Z 1" the state letter sits two characters after it. An empty text means that the
            // process is gone.
            const auto name_end = stat.rfind(')');
            return stat.empty() || (name_end != std::string::npos && stat.compare(name_end + 2, 1, "Z") == 0);
        },
        std::chrono::seconds(2));
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

namespace {

// The test's own environment with `changes` applied (an empty value removes a variable).
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& changes) {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string text(*entry);
            const auto eq = text.find('=');
            if (eq != std::string::npos) variables[text.substr(0, eq)] = text.substr(eq + 1);
        }
        for (const auto& [key, value] : changes) {
            if (value.empty()) {
                variables.erase(key);
            } else {
                variables[key] = value;
            }
        }
        for (const auto& [key, value] : variables) texts_.push_back(key + "=" + value);
        // Pointers are taken only once texts_ has stopped growing, since a growing vector moves
        // its strings and would leave them dangling. posix_spawn() needs the null pointer at the
        // end.
        for (auto& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    char* const* pointers() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

}  // namespace

CmdResult run_cmd(const std::vector<std::string>& requests, const std::map<std::string, std::string>& env,
                  const std::string& program_path) {
    // With files instead of pipes the child never waits for a reader, and its input ends after the
    // last request. The files vanish with `io`, so both outputs are read before the return.
    TempDir io;
    const auto input = io.path() / "in", output = io.path() / "out", errors = io.path() / "err";
    std::string joined;
    for (const auto& request : requests) joined += request + "\n";
    write_file(input, joined);

    Environment environment(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = program_path.empty() ? VELTRANE_CMD_PATH : program_path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    CmdResult result;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environment.pointers()) != 0) {
        ADD_FAILURE() << "cannot start " << program;
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is answered as a shell does: signal 9 gives 128 + 9 = 137.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.stdout_text = read_file(output);
    result.stderr_text = read_file(errors);
    std::istringstream lines(result.stdout_text);
    for (std::string line; std::getline(lines, line);) {
        auto parsed = core::parse_json(line);
        if (parsed) {
            result.lines.push_back(std::move(*parsed));
        } else {
            ADD_FAILURE() << "veltrane-cmd wrote a line that is not JSON: " << line;
        }
    }
    return result;
}

CmdSession::CmdSession(const std::map<std::string, std::string>& env, const std::string& program_path) {
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make pipes";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 stay open across exec, while the originals close there through
    // O_CLOEXEC. So the child keeps no writing end of its own input, and finish() can bring it to
    // the end of that input.
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    Environment environment(env);
    std::string program = program_path.empty() ? VELTRANE_CMD_PATH : program_path;
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environment.pointers()) != 0) {
        ADD_FAILURE() << "cannot start " << program;
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The child's ends have just been closed here; output_ could not report its end while this
    // process still held a writing end.
    input_ = to_child[1];
    output_ = from_child[0];
}

CmdSession::~CmdSession() {
    kill();
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
}

void CmdSession::send(std::string_view request) {
    std::string line(request);
    line.push_back('\n');
    std::size_t written = 0;
    while (input_ >= 0 && written < line.size()) {
        const ssize_t n = ::write(input_, line.data() + written, line.size() - written);
        if (n <= 0) {
            ADD_FAILURE() << "cannot write to veltrane-cmd";
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

std::optional<core::Json> CmdSession::read_line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // One read may bring several lines, so those already in pending_ are served first, even
        // when the limit has passed.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            auto parsed = core::parse_json(line);
            if (!parsed) ADD_FAILURE() << "veltrane-cmd wrote a line that is not JSON: " << line;
            return parsed ? std::optional<core::Json>(std::move(*parsed)) : std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || output_ < 0) return std::nullopt;
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void CmdSession::kill() {
    if (pid_ < 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Once reaped, the number may go to another process; -1 keeps a later kill() or the destructor
    // from hitting it.
    pid_ = -1;
}

int CmdSession::end_with_signal(int signal_number) {
    int status = 0;
    if (pid_ < 0) return -1;
    ::kill(pid_, signal_number);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int CmdSession::finish() {
    // The child sees the end of its input. Setting input_ to -1 keeps the destructor from closing
    // the descriptor again.
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    int status = 0;
    if (pid_ >= 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

mode_t file_mode(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask keeps the setuid, setgid and sticky bits with the permission bits and drops the
    // file type.
    return info.st_mode & 07777;
}

std::string media_fixture(const std::string& name) {
    std::ifstream in(std::string(VELTRANE_TEST_DIR) + "/media/fixtures/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t open_descriptor_count() {
    std::size_t count = 0;
    // The count includes the descriptor that lists the directory, so compare two counts instead of
    // reading one as exact.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace veltrane::testing
