#include "storage/trace_readback.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/data_files.hpp"
#include "core/file_io.hpp"
#include "core/record.hpp"
#include "core/text.hpp"
#include "core/thread_annotations.hpp"
#include "core/unique_fd.hpp"
#include "storage/trace_line.hpp"

namespace veltrane::storage {
namespace {

// A line may hold 65536 bytes, its line feed counted; reading one more byte
// without meeting the end of the line means it is too long.
constexpr std::size_t kLineCap = 65537;

// Splits a file into lines through an 8 KiB buffer, each line bounded by the cap.
class TraceLineReader {
public:
    enum class Got { line, unterminated, too_long, end };

    explicit TraceLineReader(int fd) : fd_(fd) {}

    // A terminated line keeps its line feed. A last line without one may be
    // a whole record whose line feed is missing, or a write torn by a crash
    // (or still under way).
    [[nodiscard]] std::expected<Got, int> next(std::string& line) {
        line.clear();
        for (;;) {
            if (begin_ == end_) {
                const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return std::unexpected(errno);
                }
                if (n == 0) return line.empty() ? Got::end : Got::unterminated;
                begin_ = 0;
                end_ = static_cast<std::size_t>(n);
            }
            const char* start = buffer_.data() + begin_;
            const std::size_t available = end_ - begin_;
            const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
            const std::size_t through_feed = feed != nullptr ? static_cast<std::size_t>(feed - start) + 1 : available;
            const std::size_t take = std::min(through_feed, kLineCap - line.size());
            line.append(start, take);
            begin_ += take;
            if (line.size() == kLineCap) return Got::too_long;
            if (feed != nullptr && take == through_feed) return Got::line;
        }
    }

private:
    int fd_;
    std::array<char, 8192> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

std::string path_text(const std::filesystem::path& path) { return core::utf8_lossy(path.native()); }

// A torn last line is said once per file for the life of the process: the
// page asks for the same traces again and again, and one line tells the
// reader of the log all there is to know.
struct TornLineLog {
    core::Mutex mutex;
    std::set<std::string> logged_files GUARDED_BY(mutex);
};

void log_torn_line_once(const std::filesystem::path& path, std::size_t number, const std::string& fault) {
    static TornLineLog log;
    {
        core::MutexLock lock(log.mutex);
        if (!log.logged_files.insert(path.native()).second) return;
    }
    std::fprintf(stderr, "Veltrane: skipped the torn last line %zu of trace %s: %s\n", number, path_text(path).c_str(),
                 fault.c_str());
}

[[nodiscard]] std::expected<void, std::string> read_trace_file(int fd, const std::filesystem::path& path,
                                                               const TraceRef& ref,
                                                               const std::unordered_set<std::string>* known,
                                                               std::vector<core::RuntimeEvent>& answer) {
    TraceLineReader reader(fd);
    std::string line;
    for (std::size_t number = 1;; ++number) {
        auto got = reader.next(line);
        if (!got) {
            return std::unexpected(core::fill("Cannot read trace {}: {}", {path_text(path), core::os_error_text(got.error())}));
        }
        if (*got == TraceLineReader::Got::end) return {};
        if (*got == TraceLineReader::Got::too_long) {
            return std::unexpected(
                core::fill("Trace recovery limit exceeded at {}; original files preserved", {path_text(path)}));
        }
        const bool last = *got == TraceLineReader::Got::unterminated;
        auto parsed = parse_trace_line(line);
        // A whole record without its line feed is read like any other; a last
        // line that does not parse was torn (a crash mid-write, or a writer
        // still at it) and the lines before it stand on their own.
        if (!parsed && last) {
            log_torn_line_once(path, number, parsed.error());
            return {};
        }
        if (!parsed) {
            return std::unexpected(core::fill("Corrupt trace {} line {}: {}; original file preserved",
                                              {path_text(path), std::to_string(number), parsed.error()}));
        }
        core::RuntimeEvent& event = parsed->event;
        if (event.task_id != ref.task_id || event.run_id != ref.run_id || event.member_id != ref.member_id) {
            return std::unexpected(core::fill("Trace identity mismatch at {} line {}; original file preserved",
                                              {path_text(path), std::to_string(number)}));
        }
        if (parsed->unknown_kind) {
            return std::unexpected(core::fill("Unknown trace event at {} line {}; original file preserved",
                                              {path_text(path), std::to_string(number)}));
        }
        if (known == nullptr || !known->contains(event.id)) answer.push_back(std::move(event));
        if (last) return {};
    }
}

// Timestamps have one fixed width, so text order is time order. The sort is
// stable and moves indices, not records; each record then moves once.
std::vector<core::RuntimeEvent> sorted_by_timestamp(std::vector<core::RuntimeEvent> events) {
    const auto earlier = [](const core::RuntimeEvent& a, const core::RuntimeEvent& b) { return a.timestamp < b.timestamp; };
    if (std::is_sorted(events.begin(), events.end(), earlier)) return events;
    std::vector<std::size_t> order(events.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return earlier(events[a], events[b]); });
    std::vector<core::RuntimeEvent> sorted;
    sorted.reserve(events.size());
    for (const std::size_t index : order) sorted.push_back(std::move(events[index]));
    return sorted;
}

[[nodiscard]] std::expected<std::string, std::string> read_text(const core::Json& value) {
    return core::read_string(value);
}

[[nodiscard]] std::expected<TraceRef, std::string> read_trace_ref(const core::Json& value) {
    TraceRef ref;
    const std::array<core::FieldSpec, 3> fields = {
        core::field("taskId", core::Presence::required, ref.task_id, read_text),
        core::field("runId", core::Presence::required, ref.run_id, read_text),
        core::field("memberId", core::Presence::required, ref.member_id, read_text),
    };
    if (auto read = core::read_record(value, "TraceRef", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(std::move(read.error()));
    }
    return ref;
}

}  // namespace

std::expected<std::vector<TraceRef>, std::string> read_trace_refs(const core::Json& value) {
    if (!value.is_array()) return std::unexpected(core::invalid_type(value, "a sequence"));
    std::vector<TraceRef> refs;
    refs.reserve(value.size());
    for (const auto& element : value) {
        auto ref = read_trace_ref(element);
        if (!ref) return std::unexpected(std::move(ref.error()));
        refs.push_back(std::move(*ref));
    }
    return refs;
}

std::expected<KnownEventIds, std::string> read_known_event_ids(const core::Json& value) {
    if (!value.is_object()) return std::unexpected(core::invalid_type(value, "a map"));
    KnownEventIds known;
    for (const auto& [task_id, ids] : value.items()) {
        auto list = core::read_string_list(ids);
        if (!list) return std::unexpected(std::move(list.error()));
        auto& set = known[task_id];
        for (auto& id : *list) set.insert(std::move(id));
    }
    return known;
}

std::filesystem::path trace_path(const std::filesystem::path& data_dir, const TraceRef& ref) {
    return core::trace_path(data_dir, ref.task_id, ref.run_id, ref.member_id);
}

std::expected<std::vector<core::RuntimeEvent>, std::string> read_trace_events(const std::filesystem::path& data_dir,
                                                                              const std::vector<TraceRef>& refs,
                                                                              const KnownEventIds& known) {
    if (refs.size() > kMaxTraceRefs) {
        return std::unexpected(std::string("Trace recovery is limited to 10000 member runs per load"));
    }
    std::vector<core::RuntimeEvent> answer;
    std::unordered_set<std::string> seen;
    for (const TraceRef& ref : refs) {
        for (const std::string* id : {&ref.task_id, &ref.run_id, &ref.member_id}) {
            if (auto valid = core::validate_record_id(*id); !valid) return std::unexpected(std::move(valid.error()));
        }
        // Identifiers hold no colon, so the key is unambiguous.
        if (!seen.insert(core::fill("{}:{}:{}", {ref.task_id, ref.run_id, ref.member_id})).second) continue;

        const auto path = trace_path(data_dir, ref);
        // Links below the data directory are not followed and a pipe is refused, so nothing planted
        // there is read in place of a trace or holds the call up.
        auto file = core::open_file_beneath(data_dir, core::trace_relative_path(ref.task_id, ref.run_id, ref.member_id),
                                            core::FileAccess::read);
        if (!file) {
            if (file.error().is_missing()) continue;  // no trace for this member run
            return std::unexpected(core::fill("Cannot recover trace {}: {}", {path_text(path), file.error().describe(path)}));
        }
        const auto task_known = known.find(ref.task_id);
        const auto* known_ids = task_known != known.end() ? &task_known->second : nullptr;
        if (auto read = read_trace_file(file->get(), path, ref, known_ids, answer); !read) {
            return std::unexpected(std::move(read.error()));
        }
    }
    return sorted_by_timestamp(std::move(answer));
}

std::string write_trace_events_json(const std::vector<core::RuntimeEvent>& events) {
    // One allocation for the whole answer: it can be as large as the traces read.
    std::size_t estimate = 2;
    for (const auto& event : events) {
        estimate += 100 + event.id.size() + event.task_id.size() + event.run_id.size() + event.member_id.size() +
                    event.timestamp.size() + event.text.size() + event.text.size() / 8;
    }
    std::string out;
    out.reserve(estimate);
    out += '[';
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) out += ',';
        core::append_runtime_event_json(out, events[i]);
    }
    out += ']';
    return out;
}

}  // namespace veltrane::storage
