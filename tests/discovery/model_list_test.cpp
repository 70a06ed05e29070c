/*
 * Pins the rules by which identifiers, names, sources and reasoning efforts enter a runtime's
 * report. The identifier and effort checks are called directly with tables of input and expected
 * result. The other tests feed a blank runtime through add_discovered_model and then read its
 * models and warnings. That runtime carries the state from call to call, so the order of calls
 * matters: the first one for an identifier creates the entry and later ones merge into it. Limits
 * are tried on both sides of their edge.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/model_list.hpp"

namespace veltrane::discovery {
namespace {

TEST(ValidateModelId, AcceptsTrimmedIdentifiersOfTheAllowedBytes) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // An accepted identifier comes back trimmed, so expected can differ from text, and nullopt
    // means refused. The length limit lies between the two generated rows: 200 bytes pass, 201 do
    // not.
    const std::vector<Case> cases = {
        {"gpt-5.1-codex", "gpt-5.1-codex"},
        {" \t claude-opus-4\u3000\n", "claude-opus-4"},  // Unicode white space at both ends
        {"org/model:v1@latest[beta]+x_y", "org/model:v1@latest[beta]+x_y"},
        {std::string(200, 'm'), std::string(200, 'm')},
        {std::string(201, 'm'), std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"two words", std::nullopt},
        {"mod\xC3\xA8le", std::nullopt},  // a non-ASCII letter
        {"sk-proj-0123456789", std::nullopt},
        {"  sk-abc", std::nullopt},      // the prefix is checked after trimming
        {"SK-abc", "SK-abc"},            // only the lower-case prefix marks a key
        {"model,other", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(validate_model_id(c.text), c.expected) << c.text;
}

// The values are positional, four texts and four empty members, so they must follow the order in
// which DiscoveredRuntime declares its members.
DiscoveredRuntime empty_runtime() { return DiscoveredRuntime{"codex", "Codex", "codex", "codex", {}, {}, {}, {}}; }

TEST(AddDiscoveredModel, MergesRepeatsByIdentifier) {
    DiscoveredRuntime runtime = empty_runtime();
    // The blanks are trimmed before the lookup, so this entry and the next two calls share the
    // identifier "a". With no name given, the identifier serves as the name until the second call
    // brings one.
    add_discovered_model(runtime, " a ", std::nullopt, "A", false);
    add_discovered_model(runtime, "a", "Named", "B", true);
    add_discovered_model(runtime, "a", "Other name", "A", false);
    add_discovered_model(runtime, "b", "First", "A", true);
    add_discovered_model(runtime, "b", "Second", "A", false);
    add_discovered_model(runtime, "not valid", "x", "A", true);

    ASSERT_EQ(runtime.models.size(), 2u);
    EXPECT_EQ(runtime.models[0].model_id, "a");
    EXPECT_EQ(runtime.models[0].name, "Named");  // the id stood as the name, so a usable name replaces it
    // The third call names source A again, and a source already listed is not added twice: the
    // result is not "A · B · A".
    EXPECT_EQ(runtime.models[0].source, "A \u00b7 B");
    EXPECT_TRUE(runtime.models[0].selected);
    EXPECT_EQ(runtime.models[1].name, "First");  // a real name is never replaced
    EXPECT_TRUE(runtime.models[1].selected);     // true stays true
    EXPECT_FALSE(runtime.models[1].supported_reasoning_efforts.has_value());
    EXPECT_TRUE(runtime.warnings.empty());  // an invalid identifier is dropped silently
}

// A name that cannot be used falls back to the identifier "m" and does not drop the model. The
// limit counts characters, not bytes: 100 characters in 300 bytes pass, 101 in 101 bytes do not.
// Control characters make a name unusable.
TEST(AddDiscoveredModel, UsesOnlyUsableNames) {
    struct Case {
        std::optional<std::string> name;
        std::string expected;
    };
    std::string cjk;
    for (int i = 0; i < 100; ++i) cjk += "\xE6\xA8\xA1";  // 100 characters of another script, 300 bytes
    const std::vector<Case> cases = {
        {std::nullopt, "m"},
        {"", ""},  // an empty name is usable
        {std::string(100, 'x'), std::string(100, 'x')},
        {std::string(101, 'x'), "m"},
        {cjk, cjk},
        {"tab\there", "m"},
        {"next\xC2\x85line", "m"},  // U+0085
        {"del\x7F", "m"},
    };
    for (const Case& c : cases) {
        DiscoveredRuntime runtime = empty_runtime();
        add_discovered_model(runtime, "m", c.name, "s", false);
        EXPECT_EQ(runtime.models.at(0).name, c.expected) << c.name.value_or("(none)");
    }
}

// The limit adds the stored text and the new source without the separator. 300 + 299 = 599 is
// under 600 and is appended, although the separator's 4 bytes bring the stored text to 603.
TEST(AddDiscoveredModel, StopsAppendingSourcesAt600Bytes) {
    DiscoveredRuntime runtime = empty_runtime();
    add_discovered_model(runtime, "m", std::nullopt, std::string(300, 'a'), false);
    add_discovered_model(runtime, "m", std::nullopt, std::string(299, 'b'), false);  // 599: appended
    add_discovered_model(runtime, "m", std::nullopt, "c", true);                       // 600 + 1: not
    EXPECT_EQ(runtime.models[0].source, std::string(300, 'a') + " \u00b7 " + std::string(299, 'b'));
    EXPECT_TRUE(runtime.models[0].selected);  // still merged

    // A fresh runtime, because the first entry is already full and could not show what happens at
    // a sum of exactly 600.
    DiscoveredRuntime exact = empty_runtime();
    add_discovered_model(exact, "m", std::nullopt, std::string(300, 'a'), false);
    add_discovered_model(exact, "m", std::nullopt, std::string(300, 'b'), false);  // exactly 600: not
    EXPECT_EQ(exact.models[0].source, std::string(300, 'a'));
}

TEST(AddDiscoveredModel, Keeps256ModelsAndWarnsOnce) {
    DiscoveredRuntime runtime = empty_runtime();
    // Of the 300 distinct identifiers m0 to m255 are kept; the 44 refused after them leave a
    // single warning between them.
    for (int i = 0; i < 300; ++i) add_discovered_model(runtime, "m" + std::to_string(i), std::nullopt, "A", false);
    add_discovered_model(runtime, "m0", "Zero", "B", true);  // a stored one still merges after the limit
    ASSERT_EQ(runtime.models.size(), 256u);
    EXPECT_EQ(runtime.models.back().model_id, "m255");
    EXPECT_EQ(runtime.warnings, std::vector<std::string>{"too_many_models"});
    EXPECT_EQ(runtime.models[0].name, "Zero");
    EXPECT_EQ(runtime.models[0].source, "A \u00b7 B");
    EXPECT_TRUE(runtime.models[0].selected);
}

// The result follows the vocabulary and not the declaration, so "max" declared first comes out
// last. Unknown words are dropped, which can leave the list empty.
TEST(KnownReasoningEfforts, KeepsVocabularyWordsOnceInVocabularyOrder) {
    struct Case {
        std::vector<std::string> declared;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{"high", "low", "high", "ultra"}, {"low", "high", "ultra"}},
        {{"High", "extreme"}, {}},  // exact words only
        {{}, {}},
        {{"max", "xhigh", "none", "minimal", "medium"}, {"none", "minimal", "medium", "xhigh", "max"}},
    };
    for (const Case& c : cases) EXPECT_EQ(known_reasoning_efforts(c.declared), c.expected);
}

}  // namespace
}  // namespace veltrane::discovery
