#include "discovery/report.hpp"

#include <cstdio>
#include <ctime>

#include "core/json.hpp"

namespace veltrane::discovery {

namespace {

void append_string_list(std::string& out, const std::vector<std::string>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        core::append_json_string(out, items[i]);
    }
    out += ']';
}

void append_member(std::string& out, std::string_view key, std::string_view value) {
    out += '"';
    out += key;
    out += "\":";
    core::append_json_string(out, value);
}

}  // namespace

std::string format_scanned_at(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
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
    out += '{';
    if (!model.aliases.empty()) {
        out += "\"aliases\":";
        append_string_list(out, model.aliases);
        out += ',';
    }
    append_member(out, "modelId", model.model_id);
    out += ',';
    append_member(out, "name", model.name);
    out += ',';
    append_member(out, "source", model.source);
    out += model.selected ? ",\"selected\":true" : ",\"selected\":false";
    if (model.supported_reasoning_efforts) {
        out += ",\"supportedReasoningEfforts\":";
        append_string_list(out, *model.supported_reasoning_efforts);
    }
    out += '}';
}

void append_runtime_json(std::string& out, const DiscoveredRuntime& runtime) {
    out += '{';
    append_member(out, "id", runtime.id);
    out += ',';
    append_member(out, "name", runtime.name);
    out += ',';
    append_member(out, "executable", runtime.executable);
    out += ',';
    append_member(out, "adapter", runtime.adapter);
    out += ",\"probe\":";
    append_probe_result_json(out, runtime.probe);
    out += ",\"models\":[";
    for (std::size_t i = 0; i < runtime.models.size(); ++i) {
        if (i > 0) out += ',';
        append_model_json(out, runtime.models[i]);
    }
    out += "],\"configSources\":";
    append_string_list(out, runtime.config_sources);
    out += ",\"warnings\":";
    append_string_list(out, runtime.warnings);
    out += '}';
}

std::string write_report_json(const DiscoveryReport& report) {
    std::string out = "{";
    append_member(out, "scannedAt", report.scanned_at);
    out += ",\"runtimes\":[";
    for (std::size_t i = 0; i < report.runtimes.size(); ++i) {
        if (i > 0) out += ',';
        append_runtime_json(out, report.runtimes[i]);
    }
    out += "]}";
    return out;
}

}  // namespace veltrane::discovery
