// The plain-YAML rules of DeepSeek Harness's settings.yaml: what counts as
// advanced YAML, and what makes the file unusable as a whole.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/config_yaml.hpp"
#include "discovery/dsh_models.hpp"
#include "discovery/kimi_models.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

using testing::TempDir;

// The cases describe a scan of the raw text, not a parse: an indicator counts at the very start,
// after white space or after flow punctuation, and is ignored in quotes, in comments and inside
// words. Block scalars are the accepted price of this, since their text is scanned like the rest
// and "!this" makes the file count as advanced.
TEST(UsesAdvancedYaml, FindsIndicatorsOnlyWhereYamlReadsThem) {
    struct Case {
        std::string text;
        bool advanced;
    };
    // The two cases with a closing quote before &y differ in the blank between them. The one with
    // '' also shows that two quotes opening a value are an empty string: read as an escaped quote,
    // they would leave the quotes open and hide the anchor.
    const std::vector<Case> cases = {
        {"base: &base\n  a: 1\n", true},           // an anchor, under a key nobody reads
        {"other: *base\n", true},                  // an alias
        {"&top\na: 1\n", true},                    // at the very start
        {"a: !!str 5\n", true},                    // a tag
        {"a: [x, *y]\n", true},                    // after '[' and ','
        {"a: {b: &c 1}\n", true},                  // after '{' and ':' then a blank
        {"text: |\n  see !this\n", true},          // block scalars are not known to the scan
        {"a: \"x &y *z !w\"\n", false},            // inside double quotes
        {"a: \"q \\\" &y\"\n", false},             // an escaped quote keeps the quotes open
        {"a: 'it''s &x'\n", false},                // '' is a quote inside single quotes
        {"a: 'x' # &comment\n", false},            // inside a comment
        {"# *commented\na: 1\n", false},
        {"path: a/*b\n", false},                   // in the middle of a word
        {"mail: me&you\n", false},
        {"a: 'x'&y\n", false},                     // right after a closing quote
        {"a: '' &y\n", true},                      // an empty single-quoted value, then an anchor
        {"a: x\xE3\x80\x80&y\n", true},            // U+3000 is white space
    };
    for (const Case& c : cases) EXPECT_EQ(uses_advanced_yaml(c.text), c.advanced) << c.text;
}

// A mapping comes back as two parallel lists, keys[i] naming items[i]. Scalars stay text, so 5 and
// true are compared as strings and the caller decides what type a key needs.
TEST(ParseYamlDocument, KeepsScalarsAsWrittenAndRefusesWhatIsNotOneDocument) {
    const auto doc = parse_yaml_document("a: 5\nb: true\nc: 'x'\nd:\ne: [1, {f: g}]\n");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->keys, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // The size is asserted, not just expected, because the lines below index items[0] to items[4]
    // and would read past a shorter list.
    ASSERT_EQ(doc->items.size(), 5u);
    EXPECT_EQ(doc->items[0].text, "5");
    EXPECT_EQ(doc->items[1].text, "true");
    // A quoted scalar has plain set to false, which lets a caller tell a quoted 'true' from a bare
    // one although the text holds no type.
    EXPECT_FALSE(doc->items[2].plain);
    EXPECT_TRUE(doc->items[3].is_empty_value());
    // Item 4 is the sequence [1, {f: g}]: at(1) is its inner mapping and at(0) the value under f.
    // A tree that is too shallow makes at() throw and the test fail.
    EXPECT_EQ(doc->items[4].items.at(1).items.at(0).text, "g");

    // The run of brackets is 3 + 2097142 = 2097145 bytes, 7 short of 2 MiB, so its refusal does
    // not depend on passing that size. The parser also has to return from some two million nested
    // openings for the test to finish.
    const std::vector<std::string> refused = {
        "", "# only a comment\n", "a: 1\n---\nb: 2\n", "a: [1\n", "[a, b]: 1\n", "a: 'open\n",
        "a: " + std::string(2 * 1024 * 1024 - 10, '['),
        [] {
            std::string deep;
            // Line i is indented by i blanks, so each k: becomes the value of the one before it.
            // With the closing k: v that makes 201 nested mappings, correct in syntax and refused
            // for depth.
            for (int i = 0; i < 200; ++i) deep += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
            return deep + std::string(200, ' ') + "k: v\n";
        }(),
    };
    // The text is cut to 40 bytes so that a failure of the bracket case does not print two
    // megabytes.
    for (const auto& text : refused) EXPECT_FALSE(parse_yaml_document(text)) << text.substr(0, 40);
}

// A row shared by the DSH and Kimi tables: text is the whole settings file, name labels a failure,
// and valid says that the file must not raise the reader's "invalid" warning.
struct FileCase {
    std::string name;
    std::string text;
    bool valid;
};

// Matches by prefix, so a warning that carries detail after its code is found too. An empty list
// gives false.
bool has_warning_starting(const DiscoveredRuntime& runtime, std::string_view code) {
    for (const auto& warning : runtime.warnings) {
        if (warning.starts_with(code)) return true;
    }
    return false;
}

TEST(DshSettings, AreStrictAboutTheKeysTheyDeclare) {
    // Repeats and null are judged key by key. A second agent-default-model or id refuses the file,
    // while a second theme, x or provider name does not. A null default is accepted and null
    // providers are refused, yet a provider p with no value passes.
    const std::vector<FileCase> cases = {
        {"models", "llm-pi-ai:\n  providers:\n    p:\n      models:\n        - id: m\n", true},
        {"repeated default", "agent-default-model:\n  model: a\nagent-default-model:\n  model: b\n", false},
        {"repeated id", "llm-pi-ai:\n  providers:\n    p:\n      models:\n        - id: a\n          id: b\n", false},
        {"repeated undeclared key", "theme: a\ntheme: b\nagent-default-model:\n  model: a\n  x: 1\n  x: 2\n", true},
        {"repeated provider keeps the later", "llm-pi-ai:\n  providers:\n    p:\n    p:\n", true},
        {"default as text", "agent-default-model: deepseek-chat\n", false},
        {"default without model", "agent-default-model:\n  name: x\n", false},
        {"null default", "agent-default-model: null\n", true},
        {"null providers", "llm-pi-ai:\n  providers: ~\n", false},
        {"models as a mapping", "llm-pi-ai:\n  providers:\n    p:\n      models:\n        id: m\n", false},
        {"id as a sequence", "llm-pi-ai:\n  providers:\n    p:\n      models:\n        - id: [m]\n", false},
        {"model without id", "llm-pi-ai:\n  providers:\n    p:\n      models:\n        - name: m\n", false},
        {"name as a mapping", "llm-pi-ai:\n  providers:\n    p:\n      models:\n        - {id: m, name: {}}\n", false},
        {"two documents", "a: 1\n---\nb: 2\n", false},
        {"empty file", "", false},
    };
    for (const FileCase& c : cases) {
        TempDir home;
        testing::write_file(home.path() / "settings.yaml", c.text);
        // A new runtime for each case, so that the warnings of one file cannot decide the result
        // of the next.
        DiscoveredRuntime runtime;
        discover_dsh_models(runtime, home.path().string());
        EXPECT_EQ(!has_warning_starting(runtime, "yaml_model_config_invalid"), c.valid) << c.name;
        // The two warnings exclude each other: a file that is read gets the note about explicit
        // models, a refused one gets the invalid warning in its place.
        EXPECT_EQ(has_warning_starting(runtime, "dsh_explicit_models_only"), c.valid) << c.name;
    }
}

TEST(DshSettings, ExaminesTheFirst128ProvidersAnd257ModelsOfEach) {
    TempDir home;
    std::string text = "llm-pi-ai:\n  providers:\n";
    // Writes 130 providers from p1129 down to p1000. Adding 1000 keeps the numbers equally long,
    // so byte order is numeric order, and the first 128 names are p1000 to p1127. Taking them in
    // file order would start at m1129 instead.
    for (int p = 129; p >= 0; --p) text += "    p" + std::to_string(1000 + p) + ":\n      models:\n        - id: m" +
                                         std::to_string(1000 + p) + "\n";
    testing::write_file(home.path() / "settings.yaml", text);
    DiscoveredRuntime runtime;
    discover_dsh_models(runtime, home.path().string());
    ASSERT_EQ(runtime.models.size(), 128u);
    EXPECT_EQ(runtime.models.front().model_id, "m1000");
    EXPECT_EQ(runtime.models.back().model_id, "m1127");

    TempDir many;
    std::string models = "llm-pi-ai:\n  providers:\n    p:\n      models:\n        - id: m0\n";
    // The list holds m0 and then m0 to m299, 301 entries. Entry 257 is m255, so reading stops just
    // before m256, the model that would exceed 256 and raise the warning.
    for (int i = 0; i < 300; ++i) models += "        - id: m" + std::to_string(i) + "\n";
    testing::write_file(many.path() / "settings.yaml", models);
    DiscoveredRuntime capped;
    discover_dsh_models(capped, many.path().string());
    // 257 entries read, the first repeated: 256 distinct models and no too_many_models.
    EXPECT_EQ(capped.models.size(), 256u);
    EXPECT_EQ(capped.warnings, std::vector<std::string>{"dsh_explicit_models_only"});
}

TEST(KimiConfig, IsStrictAboutTheKeysItDeclares) {
    // The repeated key is refused here whatever its name, since TOML itself forbids defining a key
    // twice; the YAML table above lets undeclared repeats through.
    const std::vector<FileCase> cases = {
        {"aliases", "default_model = \"a\"\n[models.a]\nsupport_efforts = [\"low\"]\n", true},
        {"efforts as a string", "[models.a]\nsupport_efforts = \"low\"\n", false},
        {"a number among efforts", "[models.a]\nsupport_efforts = [\"low\", 1]\n", false},
        {"models not a table of tables", "[models]\na = \"x\"\n", false},
        {"models as an array", "models = []\n", false},
        {"numeric default", "default_model = 1\n", false},
        {"overrides not a table", "[models.a]\noverrides = \"x\"\n", false},
        {"override name of the wrong type", "[models.a.overrides]\ndisplay_name = 1\n", false},
        {"undeclared keys of any type", "theme = 1\n[models.a]\nprovider = { x = [1] }\n", true},
        {"repeated key", "[models.a]\ndisplay_name = \"x\"\ndisplay_name = \"y\"\n", false},
        {"syntax error", "[models.a\n", false},
    };
    for (const FileCase& c : cases) {
        TempDir home;
        testing::write_file(home.path() / "config.toml", c.text);
        DiscoveredRuntime runtime;
        discover_kimi_models(runtime, home.path().string());
        EXPECT_EQ(!has_warning_starting(runtime, "kimi_config_invalid"), c.valid) << c.name;
        // The note closes the list for good and refused files alike, so it is checked by position,
        // with any invalid warning standing before it.
        EXPECT_EQ(runtime.warnings.back(), "kimi_acp_note") << c.name;
    }
}

// The 300 aliases are written from m1299 down to m1000, and the first 257 in byte order are m1000
// to m1256. The last of these is a 257th distinct model, so it is dropped and raises
// too_many_models, unlike the DSH list above, where a repeat used up one of the 257 reads. An
// empty table is enough to declare a model.
TEST(KimiConfig, Examines257AliasesInByteOrder) {
    TempDir home;
    std::string text;
    for (int i = 299; i >= 0; --i) text += "[models.m" + std::to_string(1000 + i) + "]\n";
    testing::write_file(home.path() / "config.toml", text);
    DiscoveredRuntime runtime;
    discover_kimi_models(runtime, home.path().string());
    ASSERT_EQ(runtime.models.size(), 256u);
    EXPECT_EQ(runtime.models.front().model_id, "m1000");
    EXPECT_EQ(runtime.warnings, (std::vector<std::string>{"too_many_models", "kimi_acp_note"}));
}

}  // namespace
}  // namespace veltrane::discovery
