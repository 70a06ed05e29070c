// Linked into veltrane-cmd-testing only (never into the application): the
// save dialog answers as a script says, and the main thread can be made to
// drop the jobs posted to it.
//
//   VELTRANE_TEST_SAVE_ANSWERS  a JSON object from suggested name to answer:
//                               {"path": "/abs/file"}, {"uri": "sftp://..."}
//                               or "cancel"; names it lacks are cancelled
//   VELTRANE_TEST_SAVE_LOG      each request is appended there as a JSON
//                               line {"title": ..., "name": ...}
//   VELTRANE_TEST_DROP_MAIN_JOBS=1  jobs posted to the main thread are
//                               dropped unrun, as a closing event loop would
#include <fcntl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/file_io.hpp"
#include "core/json.hpp"
#include "core/unique_fd.hpp"
#include "shell/headless_hooks.hpp"

namespace veltrane::testing {
namespace {

class ScriptedSaveDialog final : public platform::SaveDialog {
public:
    ScriptedSaveDialog(core::Json answers, std::string log) : answers_(std::move(answers)), log_(std::move(log)) {}

    void ask(const platform::SaveRequest& request, std::function<void(platform::SaveChoice)> answer) override {
        if (!log_.empty()) {
            core::UniqueFd file(::open(log_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
            const std::string line =
                core::write_json_compact({{"title", request.title}, {"name", request.suggested_name}}) + "\n";
            (void)core::write_all(file.get(), line);
        }
        platform::SaveChoice choice;
        const auto scripted = answers_.is_object() ? answers_.find(request.suggested_name) : answers_.end();
        if (scripted != answers_.end() && scripted->is_object()) {
            if (scripted->contains("path")) {
                choice = {platform::SaveChoice::Kind::local_path, (*scripted)["path"].get<std::string>()};
            } else if (scripted->contains("uri")) {
                choice = {platform::SaveChoice::Kind::not_local, (*scripted)["uri"].get<std::string>()};
            }
        }
        answer(std::move(choice));
    }

private:
    core::Json answers_;
    std::string log_;
};

struct Registration {
    Registration() {
        shell::add_headless_env_hook([](shell::CommandEnv& env) {
            const char* answers = std::getenv("VELTRANE_TEST_SAVE_ANSWERS");
            const char* log = std::getenv("VELTRANE_TEST_SAVE_LOG");
            auto parsed = core::parse_json(answers != nullptr ? answers : "{}");
            env.save_dialog = std::make_shared<ScriptedSaveDialog>(parsed ? std::move(*parsed) : core::Json::object(),
                                                                   log != nullptr ? log : "");
            const char* drop = std::getenv("VELTRANE_TEST_DROP_MAIN_JOBS");
            if (drop != nullptr && std::string_view(drop) == "1") {
                env.post_to_main_thread = [](std::function<void()>) -> std::expected<void, std::string> { return {}; };
            }
        });
    }
};

const Registration registration;

}  // namespace
}  // namespace veltrane::testing
