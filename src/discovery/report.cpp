/*
 * Turns a discovery report into JSON text and formats time points as UTC text. The append
 * functions write into one shared string: the report holds runtimes, and a runtime holds its probe
 * result and models. Nested values go into the string that key() returns, so the order of calls is
 * the order of keys, and end() closes an object after its last member.
 */
#include "discovery/report.hpp"

#include <cstdio>
#include <ctime>

#include "core/json_object_writer.hpp"

namespace veltrane::discovery {


namespace {

// `append` must write exactly one JSON value, as only the commas and brackets come from here; no
// items give "[]".
template <class T>
void append_array(std::string& out, const std::vector<T>& items, void (*append)(std::string&, const T&)) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        append(out, items[i]);
    }
    out += ']';
}

}  // namespace

std::string format_scanned_at(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    // Rounds down, not toward zero, so the remainder is never negative: 0.25 s before 1970 becomes
    // second -1 plus 750000000 ns, written as 23:59:59.750.
    const auto seconds = floor<std::chrono::seconds>(at);
    long long nanos = duration_cast<nanoseconds>(at - seconds).count();
    const std::time_t whole = system_clock::to_time_t(seconds);
    std::tm utc{};
    ::gmtime_r(&whole, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string out = text;
    if (nanos != 0) {
        int digits = 9;
        // Drops zeros in groups of three, leaving 3, 6 or 9 digits: 5000000 ns shrinks to 5 with 3
        // digits, and the zero padding below makes it ".005".
        while (digits > 3 && nanos % 1000 == 0) {
            nanos /= 1000;
            digits -= 3;
        }
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%0*lld", digits, nanos);
        out += fraction;
    }
    out += "+00:00";
    return out;
}

void append_model_json(std::string& out, const DiscoveredModel& model) {
    core::JsonObjectWriter object(out);
    if (!model.aliases.empty()) object.strings("aliases", model.aliases);
    object.string("modelId", model.model_id);
    object.string("name", model.name);
    object.string("source", model.source);
    object.boolean("selected", model.selected);
    // Left out only when absent; a list that is present but empty is still written, unlike empty
    // aliases.
    if (model.supported_reasoning_efforts) {
        object.strings("supportedReasoningEfforts", *model.supported_reasoning_efforts);
    }
    object.end();
}

void append_runtime_json(std::string& out, const DiscoveredRuntime& runtime) {
    core::JsonObjectWriter object(out);
    object.string("id", runtime.id);
    object.string("name", runtime.name);
    object.string("executable", runtime.executable);
    object.string("adapter", runtime.adapter);
    append_probe_result_json(object.key("probe"), runtime.probe);
    append_array(object.key("models"), runtime.models, append_model_json);
    object.strings("configSources", runtime.config_sources);
    object.strings("warnings", runtime.warnings);
    object.end();
}

std::string write_report_json(const DiscoveryReport& report) {
    std::string out;
    core::JsonObjectWriter object(out);
    object.string("scannedAt", report.scanned_at);
    append_array(object.key("runtimes"), report.runtimes, append_runtime_json);
    object.end();
    return out;
}

}  // namespace veltrane::discovery
