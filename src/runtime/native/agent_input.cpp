#include "runtime/native/agent_input.hpp"

#include "core/process/pipe_io.hpp"

namespace veltrane::runtime {

bool AgentInput::write_locked(std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
    if (broken_.load() || !fd_) return false;
    if (core::write_all(fd_.get(), bytes, core::WaitLimit::until(deadline))) return true;
    broken_.store(true);
    return false;
}

std::expected<void, std::string> AgentInput::write_json_line(const core::Json& message, AgentWriteTexts texts,
                                                             std::chrono::milliseconds deadline) {
    const std::string body = core::write_json_compact(message);
    const auto until = std::chrono::steady_clock::now() + deadline;
    core::MutexLock lock(mutex_);
    if (!write_locked(body, until)) return std::unexpected(std::string(texts.message));
    if (!write_locked("\n", until)) return std::unexpected(std::string(texts.newline));
    return {};
}

bool AgentInput::write_bytes(std::string_view bytes, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    core::MutexLock lock(mutex_);
    return write_locked(bytes, until);
}

void AgentInput::close() {
    core::MutexLock lock(mutex_);
    broken_.store(true);
    fd_.reset();
}

}  // namespace veltrane::runtime
