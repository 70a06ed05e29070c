// Full lower-casing: one character to several, the final-sigma rule, text
// that is not UTF-8, and the path property the workspace search relies on.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/unicode_case.hpp"

namespace veltrane::core {
namespace {

TEST(ToLowerFull, AppliesTheFullMappingWithTheSigmaRule) {
    const std::pair<std::string, std::string> cases[] = {
        {"Src/Lib README.MD", "src/lib readme.md"},
        {"ÉCOLE Ñandú", "école ñandú"},
        {"\u0130stanbul", "i\u0307stanbul"},  // dotted capital I becomes two characters
        {"\u023A\u023E", "\u2C65\u2C66"},      // two-byte letters with three-byte lower cases
        {"\u1E9E \u2126 \u212A", "\u00DF \u03C9 k"},
        {"ΟΔΟΣ", "οδος"},                     // final sigma
        {"ΣΑΣ ΟΔΟΣ.", "σας οδος."},           // final before a space and before a full stop
        {"Σ", "σ"},                           // alone it is no word end
        {"ΑΣ.ΤΧΤ", "ασ.τχτ"},                 // a letter after a case-ignorable stop keeps it medial
        {"ΑΣ/Β", "ας/β"},                     // "/" ends the word
        {"日本語", "日本語"},
        {"a\xFF" "B", "a\xEF\xBF\xBD" "b"},   // ill-formed bytes read as U+FFFD
        {"", ""},
    };
    for (const auto& [text, lowered] : cases) EXPECT_EQ(to_lower_full(text), lowered) << text;
}

TEST(ToLowerFull, LowerCasesAPathComponentByComponent) {
    const std::string components[] = {"ΟΔΟΣ", "ΣΑ", "Ab.Σ", "\u0130", "x\xC3"};
    for (const std::string& first : components) {
        for (const std::string& second : components) {
            EXPECT_EQ(to_lower_full(first + "/" + second), to_lower_full(first) + "/" + to_lower_full(second))
                << first << " / " << second;
        }
    }
}

}  // namespace
}  // namespace veltrane::core
