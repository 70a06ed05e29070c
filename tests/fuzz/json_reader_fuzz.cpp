// Fuzz target for the strict JSON reader: any input either fails with a
// message or gives a value whose compact text reads back to the same value
// and the same text; checking a text without building it (and its quick
// first pass) answers as building it does, with the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.hpp"
#include "core/json_lazy_members.hpp"
#include "core/json_quick_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veltrane::core;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto built = parse_json(text);
    const auto checked = check_json(text);
    if (checked.has_value() != built.has_value() || (!built && checked.error() != built.error())) std::abort();
    if (plainly_valid_json(text, kMaxJsonDepth) && !built) std::abort();
    for (const auto duplicates : {DuplicateKeys::last_wins, DuplicateKeys::refuse}) {
        auto value = parse_json(text, duplicates);
        if (!value) {
            if (value.error().empty()) std::abort();
            continue;
        }
        const std::string compact = write_json_compact(*value);
        auto again = parse_json(compact);
        if (!again || *again != *value || write_json_compact(*again) != compact) std::abort();
        auto pretty = parse_json(write_json_pretty(*value));
        if (!pretty || *pretty != *value) std::abort();
    }
    return 0;
}
