#include "core/unicode_case.hpp"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <cstdlib>

#include "core/text.hpp"

namespace veltrane::core {

namespace {

// One case map for the root locale, built once; ICU's lower-casing through
// a const map is safe from any number of threads.
const UCaseMap* root_case_map() {
    static const UCaseMap* const map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* opened = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
        // Fails only when ICU's data is missing: nothing sensible can go on.
        if (U_FAILURE(status)) std::abort();
        return opened;
    }();
    return map;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_well_formed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    const std::string source = is_well_formed(text) ? std::string(text) : utf8_lossy(text);
    // Room for the growth seen in practice ("Ⱥ" and "İ" take three bytes lower-cased);
    // ICU says how much is needed when that is not enough.
    std::string out(source.size() + source.size() / 2 + 4, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucasemap_utf8ToLower(root_case_map(), out.data(), static_cast<int32_t>(out.size()),
                                          source.data(), static_cast<int32_t>(source.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), '\0');
        status = U_ZERO_ERROR;
        length = ucasemap_utf8ToLower(root_case_map(), out.data(), length, source.data(),
                                      static_cast<int32_t>(source.size()), &status);
    }
    if (U_FAILURE(status)) return source;  // not reached for well-formed text of a sane size
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace veltrane::core
