/*
 * Formats a time point as UTC text by splitting it into whole seconds, which gmtime_r breaks into
 * calendar fields, and a millisecond remainder printed after them.
 */
#include "core/clock.hpp"

#include <cstdio>
#include <ctime>

namespace veltrane::core {

std::string format_utc_millis(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<milliseconds>(at.time_since_epoch());
    auto seconds_part = duration_cast<seconds>(since_epoch);
    auto millis = since_epoch - seconds_part;
    // The casts truncate toward zero, so 1 ms before the epoch splits into 0 s and -1 ms;
    // borrowing a second makes it -1 s and 999 ms, printed as 1969-12-31T23:59:59.999Z.
    if (millis.count() < 0) {  // before 1970: keep the sub-second part truncated toward the past
        millis += seconds(1);
        seconds_part -= seconds(1);
    }
    const std::time_t whole = static_cast<std::time_t>(seconds_part.count());
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis.count()));
    return buffer;
}

std::string utc_now_millis() { return format_utc_millis(std::chrono::system_clock::now()); }

}  // namespace veltrane::core
