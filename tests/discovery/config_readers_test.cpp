// What makes an agent tool's JSON or TOML file unusable as a whole, and what
// is ignored: every case goes through the tool's own rules.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "discovery/claude_models.hpp"
#include "discovery/codex_models.hpp"
#include "discovery/config_toml.hpp"
#include "discovery/pi_models.hpp"
#include "discovery/traex_models.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// One table row: the content of a configuration file, and whether the tool's reader should take
// it. When `valid` is false the whole file must be refused with the tool's invalid code, not just
// the entry at fault.
struct ConfigText {
    std::string name;
    std::string text;
    bool valid;
};

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The deeply nested cases are sized to come out at or just under this. A text over the reader's
// size limit would be skipped before it was parsed, and accepted() reports that as a failure.
constexpr std::size_t kTwoMiB = 2 * 1024 * 1024;

// Puts the comma before each entry but the first, so the result can be followed by more text: a
// count of 2 gives {"slug":"m0"},{"slug":"m1"}.
std::string catalog_entries(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + std::string(R"({"slug":"m)") + std::to_string(i) + "\"}";
    return out;
}

// True when the file gave no `*_invalid` warning; it must have been read.
bool accepted(const DiscoveredRuntime& runtime, std::string_view invalid_code) {
    // Codes that begin with "config_" come from reading the file, before its content is looked at,
    // so they would make a case prove nothing about the parser. The invalid code is matched as a
    // prefix because a warning may carry details after it. Other warnings are passed over, since a
    // tool may add notes of its own to a good file.
    for (const auto& warning : runtime.warnings) {
        EXPECT_FALSE(warning.starts_with("config_")) << warning;
        if (warning.starts_with(invalid_code)) return false;
    }
    return true;
}

// Strictness covers the keys the reader uses: repeated or wrongly typed, they refuse the file,
// while unused keys may repeat and hold anything. Null is taken for display_name but not for slug,
// visibility or the levels.
TEST(ConfigReaders, CodexCatalogIsStrictAboutWhatItDeclares) {
    // The 258 good entries before a bad one show that checking goes on far into the list. The
    // nested brackets come to 2 MiB less 9 bytes and are never closed; they must end in a warning,
    // where a parser recursing once per bracket could run out of stack. The case with 120 arrays
    // inside the root object shows that moderate depth is still taken.
    const std::vector<ConfigText> cases = {
        {"one entry", R"({"models":[{"slug":"a"}]})", true},
        {"repeated models", R"({"models":[],"models":[{"slug":"a"}]})", false},
        {"repeated slug", R"({"models":[{"slug":"a","slug":"b"}]})", false},
        {"repeated effort", R"({"models":[{"slug":"a","supported_reasoning_levels":[{"effort":"low","effort":"high"}]}]})", false},
        {"repeated undeclared keys",
         R"({"models":[{"slug":"a","extra":1,"extra":{"x":[1,2]}}],"other":1,"other":null})", true},
        {"undeclared keys of any type", R"({"models":[{"slug":"a","price":1.5,"tags":[null]}],"fetched_at":[]})",
         true},
        {"null display name", R"({"models":[{"slug":"a","display_name":null}]})", true},
        {"null slug", R"({"models":[{"slug":null}]})", false},
        {"null visibility", R"({"models":[{"slug":"a","visibility":null}]})", false},
        {"null levels", R"({"models":[{"slug":"a","supported_reasoning_levels":null}]})", false},
        {"numeric effort", R"({"models":[{"slug":"a","supported_reasoning_levels":[{"effort":1}]}]})", false},
        {"level without effort", R"({"models":[{"slug":"a","supported_reasoning_levels":[{}]}]})", false},
        {"entry without slug", R"({"models":[{"display_name":"A"}]})", false},
        {"root without models", R"({"data":[]})", false},
        {"bare array", R"([{"slug":"a"}])", false},
        {"bad entry after the 257th", R"({"models":[)" + catalog_entries(258) + R"(,{"slug":5}]})", false},
        {"trailing bytes", R"({"models":[]} x)", false},
        {"trailing blanks", "{\"models\":[]} \n", true},
        {"empty file", "", false},
        {"byte order mark", "\xEF\xBB\xBF{\"models\":[]}", false},
        {"nested brackets", R"({"models":[)" + std::string(kTwoMiB - 20, '['), false},
        {"deep but allowed", R"({"models":[],"x":)" + std::string(120, '[') + std::string(120, ']') + "}", true},
    };
    for (const ConfigText& c : cases) {
        TempDir home;
        testing::write_file(home.path() / "models_cache.json", c.text);
        DiscoveredRuntime runtime;
        // Only models_cache.json exists in this home, so an invalid warning can come from nothing
        // else.
        discover_codex_models(runtime, home.path().string());
        EXPECT_EQ(accepted(runtime, "json_model_config_invalid"), c.valid) << c.name;
        if (!c.valid) {
            // A refused catalog leaves no partial result: the good entries that stand before a bad
            // one are dropped with it.
            EXPECT_TRUE(runtime.models.empty()) << c.name;
        }
    }
}

// The same entry point as for the catalog, but with only config.toml in the home and the TOML code
// expected. An empty file is valid here, since an empty text is a complete TOML document, while
// the empty JSON catalog is refused.
TEST(ConfigReaders, CodexConfigIsStrictAboutWhatItDeclares) {
    std::string many_profiles;
    // The names run from p1000 to p1129. Four digits each make their text order the same as their
    // number order, so the bad p9999 added below comes last whether profiles are walked in file
    // order or by sorted name.
    for (int i = 0; i < 130; ++i) many_profiles += "[profiles.p" + std::to_string(1000 + i) + "]\nmodel = \"m\"\n";
    // The dotted header and dotted key are complete TOML, so it is their depth of about a million
    // parts that must get them refused. The header case is exactly 2 MiB long: 1 + 2 * 1048574 + 3
    // bytes. The last row has a header and a key of 61 parts each and two arrays, and must pass.
    const std::vector<ConfigText> cases = {
        {"model", "model = \"a\"\n", true},
        {"empty file", "", true},
        {"numeric model", "model = 5\n", false},
        {"repeated model", "model = \"a\"\nmodel = \"b\"\n", false},
        {"repeated undeclared key", "other = 1\nother = 2\n", false},  // TOML itself refuses it
        {"undeclared keys of any type", "approval = 1\n[tui]\nx = [1, \"a\"]\n", true},
        {"profiles not a table", "profiles = 5\n", false},
        {"profile not a table", "[profiles]\nwork = \"m\"\n", false},
        {"profile with a numeric model", "[profiles.work]\nmodel = 1\n", false},
        {"bad profile past the 128th", many_profiles + "[profiles.p9999]\nmodel_catalog_json = 1\n", false},
        {"catalog path of the wrong type", "model_catalog_json = [\"a\"]\n", false},
        {"syntax error", "model = \n", false},
        {"nested arrays", "a = " + std::string(kTwoMiB - 10, '['), false},
        {"nested inline tables", "a = " + repeated("{b=", kTwoMiB / 3 - 2), false},
        {"dotted header", "[" + repeated("a.", kTwoMiB / 2 - 2) + "a]\n", false},
        {"dotted key", repeated("a.", kTwoMiB / 2 - 4) + "a = 1\n", false},
        {"deep but allowed", "[" + repeated("a.", 60) + "a]\n" + repeated("b.", 60) + "b = [[1]]\n", true},
    };
    for (const ConfigText& c : cases) {
        TempDir home;
        testing::write_file(home.path() / "config.toml", c.text);
        DiscoveredRuntime runtime;
        discover_codex_models(runtime, home.path().string());
        EXPECT_EQ(accepted(runtime, "toml_model_config_invalid"), c.valid) << c.name;
    }
}

// Brackets, braces and dots count only where they are structure. Inside basic, literal and
// multi-line strings, in quoted keys and in comments they must add nothing, or ordinary files with
// such text would look deeply nested.
TEST(ConfigReaders, TomlNestingBoundSeesThroughStringsAndComments) {
    struct BoundCase {
        std::string text;
        std::size_t at_least;
        std::size_t at_most;
    };
    // Both limits are equal in each row, so the bound has to be exact for these texts. For a
    // header [x.y] followed by z.w = 1 it is 4: two parts from the header and two from the key.
    const std::vector<BoundCase> cases = {
        {"a = 1\n", 1, 1},
        {"a.b.c = 1\n", 3, 3},
        {"[x.y]\nz.w = 1\n", 4, 4},
        {"[[x.y]]\nz = [[1], [2]]\n", 5, 5},  // the array of tables counts
        {"a = \"[[[[.{{{{\" # [[[[ ....\nb = '[[.' \n", 1, 1},
        {"a = \"\"\"\n[[[[\n.....\"\"\"\nb = '''x.y.[['''\n", 1, 1},
        {"a = { b.c = { d = [1.5, 2.5] } }\n", 4, 4},
        {"\"quoted.key\" = 1\n", 1, 1},
        {"a = [\n  [1],\n  {x = 1},\n]\n", 3, 3},
    };
    for (const BoundCase& c : cases) {
        const std::size_t bound = toml_nesting_bound(c.text);
        EXPECT_GE(bound, c.at_least) << c.text;
        EXPECT_LE(bound, c.at_most) << c.text;
    }
}

// Null counts as unset for the model and for a variable, but not for env itself, which must be an
// object when present. Of the variables, only those the reader uses are held to a type and to a
// single appearance; DEBUG may repeat with different types.
TEST(ConfigReaders, ClaudeSettingsAreStrictAboutWhatTheyDeclare) {
    // The nested objects stand under "hooks", a key that is otherwise ignored, so skipping over
    // unused content also has to cope with great depth. The text is 9 + 5 * 419428 bytes, 3 short
    // of 2 MiB.
    const std::vector<ConfigText> cases = {
        {"model", R"({"model":"a"})", true},
        {"null model and variables", R"({"model":null,"env":{"ANTHROPIC_MODEL":null}})", true},
        {"null env", R"({"env":null})", false},
        {"numeric model", R"({"model":1})", false},
        {"string env", R"({"env":"ANTHROPIC_MODEL=a"})", false},
        {"numeric variable", R"({"env":{"CLAUDE_CODE_SUBAGENT_MODEL":4}})", false},
        {"repeated model", R"({"model":"a","model":"a"})", false},
        {"repeated env", R"({"env":{},"env":{}})", false},
        {"repeated variable", R"({"env":{"ANTHROPIC_MODEL":"a","ANTHROPIC_MODEL":"a"}})", false},
        {"other variables of any type", R"({"env":{"DEBUG":1,"DEBUG":[true],"PATH":null},"hooks":{},"hooks":1})",
         true},
        {"array", R"([])", false},
        {"empty file", "", false},
        {"trailing bytes", R"({} {})", false},
        {"nested objects", R"({"hooks":)" + repeated(R"({"a":)", kTwoMiB / 5 - 2), false},
    };
    for (const ConfigText& c : cases) {
        TempDir dir;
        testing::write_file(dir.path() / "settings.json", c.text);
        DiscoveredRuntime runtime;
        // Takes the directory that holds settings.json, not the path of the file itself.
        discover_claude_models(runtime, dir.path().string(), {});
        EXPECT_EQ(accepted(runtime, "json_model_config_invalid"), c.valid) << c.name;
    }
}

// Both files are read by the same call and give the same code. Each case writes only one of them,
// so the warning can only be about that one; the absent one must stay silent.
TEST(ConfigReaders, PiFilesAreStrictAboutWhatTheyDeclare) {
    // Provider names are data, so a repeated name is no error and the later entry wins: the first
    // "p" has "models":5, which would be refused had it been kept. Inside an entry the keys are
    // fixed, and repeating "models" there refuses the file. A missing "providers" is taken, but a
    // null one is not.
    const std::vector<ConfigText> catalogs = {
        {"one model", R"({"providers":{"p":{"models":[{"id":"a","name":"A"}]}}})", true},
        {"no providers", R"({"theme":"dark"})", true},
        {"provider without models", R"({"providers":{"p":{"baseUrl":"x"}}})", true},
        {"repeated provider keeps its later entry", R"({"providers":{"p":{"models":5},"p":{"models":[{"id":"a"}]}}})",
         true},
        {"repeated key in the later entry", R"({"providers":{"p":{},"p":{"models":[],"models":[]}}})", false},
        {"repeated providers", R"({"providers":{},"providers":{}})", false},
        {"repeated id", R"({"providers":{"p":{"models":[{"id":"a","id":"b"}]}}})", false},
        {"null name", R"({"providers":{"p":{"models":[{"id":"a","name":null}]}}})", true},
        {"numeric name", R"({"providers":{"p":{"models":[{"id":"a","name":1}]}}})", false},
        {"model without id", R"({"providers":{"p":{"models":[{"name":"A"}]}}})", false},
        {"null providers", R"({"providers":null})", false},
        {"providers as an array", R"({"providers":[]})", false},
        {"models as an object", R"({"providers":{"p":{"models":{}}}})", false},
        {"only blanks", " \n", false},
    };
    const std::vector<ConfigText> settings = {
        {"default model", R"({"defaultProvider":"p","defaultModel":"a"})", true},
        {"null values", R"({"defaultProvider":null,"defaultModel":null})", true},
        {"numeric model", R"({"defaultModel":1})", false},
        {"repeated provider", R"({"defaultProvider":"p","defaultProvider":"p"})", false},
        {"array", "[]", false},
    };
    // The pairs hold pointers so that the two tables are not copied into the list. Both pairs get
    // the same type, as the file names decay to const char* whatever their length.
    for (const auto& [file, cases] : {std::pair{"models.json", &catalogs}, std::pair{"settings.json", &settings}}) {
        for (const ConfigText& c : *cases) {
            TempDir dir;
            testing::write_file(dir.path() / file, c.text);
            DiscoveredRuntime runtime;
            // The directory comes first and the runtime second here, the reverse of the discover
            // functions above.
            query_pi_models(dir.path().string(), runtime);
            EXPECT_EQ(accepted(runtime, "json_model_config_invalid"), c.valid) << file << ": " << c.name;
        }
    }
}

// Two files in different places are checked in turn, each with the other absent. The TOML file has
// a code of its own, traex_toml_invalid, while the cache shares the JSON code of the other tools.
TEST(ConfigReaders, TraexFilesAreStrictAboutWhatTheyDeclare) {
    // The profile keys are ignored whatever their type, unlike in Codex's file, where "profiles"
    // must be a table. The keys in use, model and model_provider, must be strings.
    const std::vector<ConfigText> configs = {
        {"model and provider", "model = \"a\"\nmodel_provider = \"trae\"\n", true},
        {"legacy keys of any type", "profile = 1\nprofiles = [\"x\"]\n", true},
        {"numeric model", "model = 1\n", false},
        {"provider as a table", "[model_provider]\nname = \"trae\"\n", false},
        {"repeated model", "model = \"a\"\nmodel = \"a\"\n", false},
    };
    for (const ConfigText& c : configs) {
        TempDir home;
        testing::write_file(home.path() / "traecli.toml", c.text);
        DiscoveredRuntime runtime;
        discover_traex_models(runtime, home.path().string());
        EXPECT_EQ(accepted(runtime, "traex_toml_invalid"), c.valid) << c.name;
    }
    // Only the slug is required; the four other keys may be null, including visibility, which
    // Codex's catalog refuses as null. A supported_in_api of "false" as a string is refused rather
    // than converted, so it cannot be mistaken for a true value.
    const std::vector<ConfigText> caches = {
        {"one record", R"({"models":[{"slug":"a","model_provider_id":"trae"}]})", true},
        {"null optional keys",
         R"({"models":[{"slug":"a","visibility":null,"config_name":null,"supported_in_api":null,"model_provider_id":null}]})",
         true},
        {"supported as a string", R"({"models":[{"slug":"a","supported_in_api":"false"}]})", false},
        {"repeated slug", R"({"models":[{"slug":"a","slug":"b"}]})", false},
        {"record without slug", R"({"models":[{"config_name":"a"}]})", false},
        {"no models", R"({"data":[]})", false},
        {"bare array", R"([{"slug":"a"}])", false},
    };
    for (const ConfigText& c : caches) {
        TempDir home;
        // The cache lies one level below the home, in cli, which must exist before the file can be
        // written.
        fs::create_directories(home.path() / "cli");
        testing::write_file(home.path() / "cli" / "models_cache.json", c.text);
        DiscoveredRuntime runtime;
        discover_traex_models(runtime, home.path().string());
        EXPECT_EQ(accepted(runtime, "json_model_config_invalid"), c.valid) << c.name;
    }
}

}  // namespace
}  // namespace veltrane::discovery
