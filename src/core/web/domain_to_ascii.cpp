// Domains through ICU's UTS #46 implementation.
#include <unicode/uidna.h>

#include <climits>

#include "core/web/web_host.hpp"

namespace veltrane::core {

namespace {

// Set up once; ICU's IDNA objects are immutable and safe to share between threads.
const UIDNA* browser_idna() {
    // The static is initialised once, even with concurrent first calls. A failure is kept too: the
    // null pointer stays, and every later conversion answers nothing.
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return idna;
}

// What browsers do not check: hyphen placement and DNS lengths.
constexpr std::uint32_t kToleratedErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                           UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                           UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    const UIDNA* idna = browser_idna();
    // The bound keeps both the input length and the doubled buffer size within the int32_t that
    // ICU takes.
    if (idna == nullptr || domain.size() > INT32_MAX / 8) return std::nullopt;
    std::string out(domain.size() * 2 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            // On overflow ICU reports the full length needed, so the second attempt runs with a
            // buffer of that size.
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        // ICU reports domain faults in info.errors while status can still be a success, so both
        // need checking. Masking out the tolerated bits leaves the faults that refuse a domain; an
        // empty result is refused as well.
        if (U_FAILURE(status) || (info.errors & ~kToleratedErrors) != 0 || length <= 0) return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

}  // namespace veltrane::core
