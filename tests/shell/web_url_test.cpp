// The web address parser and the link check: a table of links with the
// answers the check gives, and the parser's serializations compared with
// Node's built-in URL class (a browser-grade implementation) when Node is here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "shell/links/external_link.hpp"
#include "core/web/web_url.hpp"
#include "support/test_support.hpp"

namespace veltrane::shell {
namespace {

using core::Json;
namespace fs = std::filesystem;

// The table is shared with the page's own link check, which must agree row by row.
TEST(ExternalLinks, OnlyPlainWebLinksAreOpenedInTheirNormalForm) {
    const auto table = core::parse_json(testing::read_file(fs::path(VELTRANE_TEST_DIR) / "shell" / "web_links.json"));
    ASSERT_TRUE(table.has_value());
    std::size_t rows = 0;
    for (const auto& group : (*table)["groups"]) {
        for (const auto& row : group["cases"]) {
            // A row is a pair: the link as written, then the address it must be opened as, or null
            // where the check has to refuse it.
            const std::string link = row[0].get<std::string>();
            const std::optional<std::string> opened =
                row[1].is_null() ? std::nullopt : std::optional<std::string>(row[1].get<std::string>());
            EXPECT_EQ(normalize_external_link(link), opened) << link;
            ++rows;
        }
    }
    // Without a lower bound, a table whose groups were emptied would pass, since the loops would
    // then compare nothing.
    EXPECT_GE(rows, 50u);
}

// Runs Node's URL class over the inputs; null where it refuses one or its
// scheme is not http or https.
std::optional<Json> node_serializations(const std::vector<std::string>& inputs) {
    // A missing node, a failing run and unreadable output each end in nullopt, which the caller
    // turns into a skipped test and not a failed one.
    if (std::system("node --version > /dev/null 2>&1") != 0) return std::nullopt;
    testing::TempDir dir;
    // The inputs travel in a file because they hold quotes, backquotes and backslashes that the
    // shell would otherwise interpret.
    testing::write_file(dir.path() / "in.json", core::write_json_compact(Json(inputs)));
    // The script stands between double quotes on the command line, so it can use single quotes but
    // no double quote, dollar sign or backquote. map keeps the order, giving one answer per input
    // at the same index.
    const std::string script =
        "const inputs = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
        "console.log(JSON.stringify(inputs.map(s => { try { const u = new URL(s);"
        " return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null; } catch { return null; } })));";
    // With -e there is no script path in argv, so in.json is process.argv[1].
    const std::string command = "node -e \"" + script + "\" " + (dir.path() / "in.json").string() + " > " +
                                (dir.path() / "out.json").string();
    if (std::system(command.c_str()) != 0) return std::nullopt;
    auto parsed = core::parse_json(testing::read_file(dir.path() / "out.json"));
    if (!parsed) return std::nullopt;
    return *parsed;
}

TEST(WebUrl, SerializesAsABrowserEngineDoes) {
    const std::vector<std::string> inputs = {
        "HTTP://EXAMPLE.COM",
        "https://example.com/a%zz/%41/b%2fc",
        "http://a/^{}`|\"",
        "http://a/?^{}`|\"'#^{}`|\"'",
        "http://a/b/./../../c/..",
        "http://a/%2e./b/.%2E/c",
        "https://a/..",
        "http://a:0080/",
        "http://a:00/",
        "http://user:pa:ss@a/",
        "http://us%65r@a/",
        "http://a@b@c/",
        "http://@a/",
        "http://a@/",
        "http://0/",
        "http://0x/",
        "http://a.b.0x/",
        "http://1.2.3.4./",
        "http://1..2/",
        "http://09/",
        "http://0x100000000/",
        "http://4294967295/",
        "http://1.16777215/",
        "http://1.16777216/",
        "http://[::]/",
        "http://[0:0:0:0:0:0:0:1]/",
        "http://[1:0:0:2:0:0:0:3]/",
        "http://[1::2:3.4.5.6]/",
        "http://[1::2:3.4.5]/",
        "http://[1::2:03.4.5.6]/",
        "http://[:1]/",
        "http://[1:::2]/",
        "http://-a-.com/",
        "http://a_b.com/",
        "http://a*b/",
        "http://A.ß.Example/",
        "http://Ⅻ.example/",
        "http://a\u3002b/",
        "http://a\u200db/",
        "http://faß.de/",
        "http://%F0%9F%92%A9.example/",
        "http://%zz/",
        "http://a%00b/",
        "https://a/\u00e9?\u00e9#\u00e9",
        "https://a/\U0001F600",
        "http:\\\\a\\b",
        "https:a/b",
        "https:/a/b",
        "http://a#",
        "http://a?",
        "http://a?#",
        "mailto:x@y",
        "a/b",
    };
    const auto expected = node_serializations(inputs);
    if (!expected) GTEST_SKIP() << "Node is not available to compare with";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto parsed = core::parse_web_url(inputs[i]);
        // A refusal becomes null here too, so both sides must refuse the same inputs: mailto:x@y
        // for its scheme, a/b because it has no base to resolve against.
        const Json ours = parsed ? Json(parsed->serialize()) : Json(nullptr);
        EXPECT_EQ(ours, (*expected)[i]) << inputs[i];
    }
}

}  // namespace
}  // namespace veltrane::shell
