// veltrane-cmd: the command table without a window.
//
// Reads one JSON request per line on standard input
//   {"id":1,"cmd":"load_state","args":{...},"window":"main"}
// (or "bytes":"<base64>" in place of "args" for a raw-bytes payload) and
// writes one JSON line per answer ({"id":1,"ok":V}, {"id":1,"err":V},
// {"id":1,"bytes":"<base64>"}) and per native event
// ({"event":"runtime-event","payload":{...}}) and per callback-channel message
// ({"channel":7,"payload":{"index":0,"message":...}}). End of input waits for
// the calls in flight, then runs the exit sequence; SIGTERM, SIGINT and
// SIGHUP run it at once, as they do in the window application.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/base64.hpp"
#include "core/file_io.hpp"
#include "core/json.hpp"
#include "core/json_lazy_members.hpp"
#include "core/process/pipe_io.hpp"
#include "shell/app_core.hpp"
#include "shell/command_table.hpp"
#include "shell/context/app_config.hpp"
#include "shell/headless_hooks.hpp"
#include "shell/setup.hpp"

namespace {

using veltrane::core::Json;
namespace core = veltrane::core;
namespace shell = veltrane::shell;
namespace runtime = veltrane::runtime;

// Every output line is written on the main thread, so answers and events
// appear in the order the main-thread queue saw them.
void write_line(std::string line) {
    line.push_back('\n');
    // A failure means nobody reads our answers any more; keep running quietly.
    (void)core::write_all(STDOUT_FILENO, line);
}

std::string answer_line(const std::string& id_text, const shell::Reply& reply) {
    switch (reply.kind) {
        case shell::Reply::Kind::ok:
            return "{\"id\":" + id_text + ",\"ok\":" + reply.body + "}";
        case shell::Reply::Kind::error:
            return "{\"id\":" + id_text + ",\"err\":" + reply.body + "}";
        case shell::Reply::Kind::bytes:
            return "{\"id\":" + id_text + ",\"bytes\":\"" + core::base64_encode(reply.body) + "\"}";
    }
    return {};
}

constexpr std::size_t kMaxEnvelopeDepth = 1024;
constexpr std::size_t kReadBlockBytes = 1 << 20;
// One request line may be as large as the address space allows in practice.
constexpr std::size_t kMaxRequestBytes = std::size_t{1} << 40;

// Set by the quit signals; the main loop looks at it between its waits.
std::atomic<bool> quit_signalled{false};

extern "C" void on_quit_signal(int) { quit_signalled.store(true); }

void install_quit_signals() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

class HeadlessRunner {
public:
    explicit HeadlessRunner(std::string bundle_identifier) : core_(std::move(bundle_identifier)) {
        auto& main_queue = core_.main_queue();
        core_.env().emit_json_text = [&main_queue](std::string_view event, std::string payload_json) {
            std::string line = "{\"event\":";
            core::append_json_string(line, event);
            line += ",\"payload\":";
            line += payload_json;
            line += "}";
            main_queue.post([line = std::move(line)]() mutable { write_line(std::move(line)); });
        };
        core_.env().send_channel = [&main_queue](const std::string&, std::uint64_t channel, std::string message) {
            std::string line = "{\"channel\":" + std::to_string(channel) + ",\"payload\":" + message + "}";
            main_queue.post([line = std::move(line)]() mutable { write_line(std::move(line)); });
        };
        shell::apply_headless_env_hooks(core_.env());
    }

    int run() {
        if (auto setup = core_.run_setup_hook(); !setup) {
            std::fprintf(stderr, "%s\n", shell::setup_failure_text(setup.error()).c_str());
            return 101;
        }
        std::thread reader([this] { read_requests(); });
        while (!quit_signalled.load() && !(input_ended_.load() && in_flight_.load() == 0)) {
            core_.main_queue().wait_and_run(std::chrono::milliseconds(20));
        }
        if (quit_signalled.load()) {
            // Calls in flight are not waited for, as when the window quits;
            // the reader may be blocked on standard input for good.
            core_.exit();
            core_.main_queue().run_pending();
            std::_Exit(0);
        }
        reader.join();
        const bool jobs_ended = core_.exit();
        core_.main_queue().run_pending();
        if (!jobs_ended) std::_Exit(0);  // a stuck job still uses what would be destroyed
        return 0;
    }

private:
    // Standard input is read in large blocks and split into lines here, and
    // each request is parsed on this thread, off the main thread, in the
    // order it came: a request of many megabytes arrives at pipe speed and
    // holds up nothing but the requests behind it.
    void read_requests() {
        core::LineReader lines(core::UniqueFd(::dup(STDIN_FILENO)), kReadBlockBytes);
        for (;;) {
            auto next = lines.next_buffer(kMaxRequestBytes, core::WaitLimit{});
            if (next.status == core::LineReader::Status::too_long) {
                ++in_flight_;
                core_.main_queue().post([this] { respond_malformed("request line too long"); });
                break;  // the reader stands inside that line; nothing after it can be read as a request
            }
            if (next.status != core::LineReader::Status::line) break;
            if (next.line.view().find_first_not_of(" \t\r\n") == std::string::npos) continue;
            ++in_flight_;
            read_request(std::move(next.line));
        }
        input_ended_.store(true);
    }

    // Runs on the reader thread; the call is dispatched on the main thread,
    // as the bridge delivers page calls.
    void read_request(core::ByteBuffer line) {
        auto text = std::make_shared<const core::ByteBuffer>(std::move(line));
        auto request = parse_request(text->view());
        if (!request || !request->is_object()) {
            std::string message = request ? std::string("request must be a JSON object") : request.error();
            core_.main_queue().post([this, message = std::move(message)] { respond_malformed(message); });
            return;
        }
        const Json id = request->contains("id") ? (*request)["id"] : Json(nullptr);
        const std::string id_text = core::write_json_compact(id);
        auto deliver = [this, id_text](shell::Reply reply) {
            core_.main_queue().post([this, line = answer_line(id_text, reply)]() mutable {
                write_line(std::move(line));
                --in_flight_;
            });
        };

        shell::CommandCall call;
        call.responder = shell::Responder(deliver);
        const auto cmd = request->find("cmd");
        if (cmd == request->end() || !cmd->is_string()) {
            call.responder.reject("request needs a string \"cmd\"");
            return;
        }
        call.name = cmd->get<std::string>();
        const auto window = request->find("window");
        call.window_label = window != request->end() && window->is_string() ? window->get<std::string>() : "main";

        if (const auto bytes = request->find("bytes"); bytes != request->end()) {
            text.reset();  // the payload was built with the envelope; its text goes before it is decoded
            auto decoded = bytes->is_string() ? core::base64_decode(bytes->get<std::string>())
                                              : std::expected<std::string, std::string>(std::unexpected("not a string"));
            if (!decoded) {
                call.responder.reject("invalid \"bytes\" payload: " + decoded.error());
                return;
            }
            call.payload = shell::RawBytes{std::move(*decoded)};
        } else {
            Json args = request->contains("args") ? std::move((*request)["args"]) : Json::object();
            if (core::json_depth(args) > core::kMaxJsonDepth) {
                // Parse the payload on its own to refuse it exactly as the bridge would.
                auto reparsed = core::parse_json(core::write_json_compact(args));
                call.responder.reject(reparsed ? std::string("payload too deep") : reparsed.error());
                return;
            }
            call.payload = std::move(args);  // its members are built from the text when the command reads them
            call.payload_text = std::move(text);
        }
        core_.main_queue().post([this, call = std::move(call)]() mutable { core_.dispatch(std::move(call)); });
    }

    // The envelope, with the arguments kept as text until a command reads
    // them: a command that ignores a large payload never builds it. A request
    // that does not read that way (an over-deep payload, for one) is read
    // again whole, so that its payload is refused below as the bridge would.
    [[nodiscard]] static std::expected<Json, std::string> parse_request(std::string_view line) {
        static constexpr std::array<std::string_view, 1> kArguments = {"args"};
        auto request = core::parse_json_lazy_members(line, kArguments, core::kMaxJsonDepth + 1);
        if (request) return request;
        return core::parse_json(line, core::DuplicateKeys::last_wins, kMaxEnvelopeDepth);
    }

    void respond_malformed(const std::string& message) {
        std::string line = "{\"id\":null,\"err\":";
        core::append_json_string(line, "invalid request: " + message);
        line += "}";
        write_line(line);
        --in_flight_;
    }

    shell::AppCore core_;
    std::atomic<bool> input_ended_{false};
    std::atomic<int> in_flight_{0};
};

}  // namespace

int main() {
    shell::prepare_process();
    install_quit_signals();
    auto config = shell::read_app_config(shell::embedded_app_config_text());
    if (!config) {
        std::fprintf(stderr, "invalid application configuration: %s\n", config.error().c_str());
        return 101;
    }
    HeadlessRunner runner(config->identifier);
    return runner.run();
}
