/*
 * Lists font families by asking fontconfig for the fonts that match an empty pattern, then picking
 * one name for each result. Only family names and their languages are requested, because the
 * choice needs just those two.
 */
#include "platform/font_families.hpp"

#include <fontconfig/fontconfig.h>

#include <string_view>

namespace veltrane::platform {

namespace {

// "en", "en-us" and the like; fontconfig writes languages in lower case.
bool is_english(const FcChar8* language) {
    const std::string_view text(reinterpret_cast<const char*>(language));
    return text == "en" || text.starts_with("en-");
}

std::string family_of(FcPattern* font) {
    FcChar8* first = nullptr;
    // A font without a family name yields an empty string, which the caller still adds to its
    // list.
    if (FcPatternGetString(font, FC_FAMILY, 0, &first) != FcResultMatch) return {};
    FcChar8* name = nullptr;
    // Names and languages share an index: with names {A, B} and languages {ja, en}, index 1 is
    // English and B is returned.
    for (int index = 0; FcPatternGetString(font, FC_FAMILY, index, &name) == FcResultMatch; ++index) {
        FcChar8* language = nullptr;
        if (FcPatternGetString(font, FC_FAMILYLANG, index, &language) == FcResultMatch && is_english(language)) {
            return reinterpret_cast<const char*>(name);
        }
    }
    return reinterpret_cast<const char*>(first);
}

}  // namespace

std::vector<std::string> installed_font_families() {
    std::vector<std::string> families;
    if (!FcInit()) return families;
    FcInitBringUptoDate();
    FcPattern* any = FcPatternCreate();
    FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, any, wanted);
    if (fonts != nullptr) {
        families.reserve(static_cast<std::size_t>(fonts->nfont));
        for (int index = 0; index < fonts->nfont; ++index) families.push_back(family_of(fonts->fonts[index]));
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(any);
    return families;
}

}  // namespace veltrane::platform
