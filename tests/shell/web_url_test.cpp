// The web address parser and the link check: a table of links with the
// answers the check gives, and the parser's serializations compared with
// Node's built-in URL class (a browser-grade implementation) when Node is here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "shell/links/external_link.hpp"
#include "shell/links/web_url.hpp"
#include "support/test_support.hpp"

namespace veltrane::shell {
namespace {

using core::Json;

struct LinkCase {
    std::string link;
    std::optional<std::string> opened;  // nothing: refused
};

TEST(ExternalLinks, OnlyPlainWebLinksAreOpenedInTheirNormalForm) {
    const LinkCase cases[] = {
        // Capitals in scheme and host, no path, default ports.
        {"HTTPS://EXAMPLE.COM", "https://example.com/"},
        {"Http://Example.Com:80/A?B#C", "http://example.com/A?B#C"},
        {"https://example.com:443/x", "https://example.com/x"},
        {"https://example.com:8443", "https://example.com:8443/"},
        {"http://a", "http://a/"},
        {"https://a/b/../c/./d/%2E%2e/e", "https://a/c/e"},
        {"https://a\\b\\c", "https://a/b/c"},
        {"https:////a/", "https://a/"},
        {"https://a/?q='x'&r=<y>#f`g", "https://a/?q=%27x%27&r=%3Cy%3E#f%60g"},
        // Credentials: any user name or password refuses the link.
        {"https://user@example.com/", std::nullopt},
        {"https://:secret@example.com/", std::nullopt},
        {"https://user:secret@example.com/", std::nullopt},
        {"https://evil.example@good.example/", std::nullopt},
        {"https://:@example.com/", "https://example.com/"},
        {"https://@example.com/", "https://example.com/"},
        // Blanks and control characters, wherever they stand.
        {"https://example.com/a b", std::nullopt},
        {" https://example.com/", std::nullopt},
        {"https://example.com/\t", std::nullopt},
        {"https://exa\nmple.com/", std::nullopt},
        {"https://example.com/\x7f", std::nullopt},
        {"https://example.com/\u0085", std::nullopt},
        {"https://example.com/\u009f", std::nullopt},
        {"https://example.com/\u00a0", "https://example.com/%C2%A0"},
        // Other schemes and prefixes.
        {"http:/example.com", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"ftp://example.com/", std::nullopt},
        {"//example.com/", std::nullopt},
        {"http:", std::nullopt},
        {"http://", std::nullopt},
        {"https://?x", std::nullopt},
        // Hosts beyond ASCII, and hosts that are no hosts.
        {"https://Bücher.example/Straße?ä#ö", "https://xn--bcher-kva.example/Stra%C3%9Fe?%C3%A4#%C3%B6"},
        {"https://例え.テスト/", "https://xn--r8jz45g.xn--zckzah/"},
        {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
        {"https://ex%41mple.com/", "https://example.com/"},
        {"https://xn--a.com/", std::nullopt},
        {"https://a%2Fb.com/", std::nullopt},
        {"https://a<b/", std::nullopt},
        {"https://\u00ad/", std::nullopt},
        {"https://a..b/", "https://a..b/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://3232235521/", "http://192.168.0.1/"},
        {"http://256.256.256.256/", std::nullopt},
        {"http://1.2.3.4.5/", std::nullopt},
        {"http://[::FFFF:192.168.0.1]:8080/", "http://[::ffff:c0a8:1]:8080/"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
        {"http://[::1/", std::nullopt},
        {"http://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
        {"http://a:65535/", "http://a:65535/"},
        {"http://a:65536/", std::nullopt},
        {"http://a:8x/", std::nullopt},
        {"http://a:/", "http://a/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_external_link(c.link), c.opened) << c.link;
    }
}

// Runs Node's URL class over the inputs; null where it refuses one or its
// scheme is not http or https.
std::optional<Json> node_serializations(const std::vector<std::string>& inputs) {
    if (std::system("node --version > /dev/null 2>&1") != 0) return std::nullopt;
    testing::TempDir dir;
    testing::write_file(dir.path() / "in.json", core::write_json_compact(Json(inputs)));
    const std::string script =
        "const inputs = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
        "console.log(JSON.stringify(inputs.map(s => { try { const u = new URL(s);"
        " return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null; } catch { return null; } })));";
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
        const auto parsed = parse_web_url(inputs[i]);
        const Json ours = parsed ? Json(parsed->serialize()) : Json(nullptr);
        EXPECT_EQ(ours, (*expected)[i]) << inputs[i];
    }
}

}  // namespace
}  // namespace veltrane::shell
