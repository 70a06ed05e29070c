#include "support/test_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace veltrane::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only directories behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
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
    ADD_FAILURE() << "no answer with id " << id << " in:\n" << stdout_text << "\nstderr:\n" << stderr_text;
    static const core::Json missing = core::Json::object();
    return missing;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

CmdResult run_cmd(const std::vector<std::string>& requests, const std::map<std::string, std::string>& env) {
    TempDir io;
    const auto input = io.path() / "in", output = io.path() / "out", errors = io.path() / "err";
    std::string joined;
    for (const auto& request : requests) joined += request + "\n";
    write_file(input, joined);

    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        const auto eq = text.find('=');
        if (eq != std::string::npos) variables[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [key, value] : env) {
        if (value.empty()) {
            variables.erase(key);
        } else {
            variables[key] = value;
        }
    }
    std::vector<std::string> env_texts;
    for (const auto& [key, value] : variables) env_texts.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& text : env_texts) envp.push_back(text.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = VELTRANE_CMD_PATH;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    CmdResult result;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << program;
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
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

}  // namespace veltrane::testing
