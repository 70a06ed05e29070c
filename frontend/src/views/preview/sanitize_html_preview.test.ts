import { describe, expect, it } from "vitest";
import { PREVIEW_POLICY, sanitize_html_preview } from "./sanitize_html_preview";

// Each piece of hostile markup, and what of it must not survive.
const corpus: readonly (readonly [string, string, RegExp])[] = [
  ["script", "<p>a</p><script>alert(1)</script>", /<script|alert/i],
  ["event handler", `<img src="x" onerror="alert(1)"><p ONCLICK="go()">b</p>`, /onerror|onclick|alert|go\(\)/i],
  ["link", `<a href="http://127.0.0.1:9/a" target="_top" ping="http://127.0.0.1:9/p" download>a</a>`, /href|target|ping|download/i],
  ["image map", `<map name="m"><area shape="rect" coords="0,0,9,9" href="http://127.0.0.1:9/area"></map>`, /href/i],
  ["form", `<form action="http://127.0.0.1:9/f"><input name="q"></form><button formaction="http://127.0.0.1:9/b">b</button>`, /<form|action/i],
  ["meta refresh", `<meta http-equiv="refresh" content="0;url=http://127.0.0.1:9/r">`, /refresh|127\.0\.0\.1/i],
  ["base", `<base href="http://127.0.0.1:9/">`, /<base/i],
  ["style sheet", `<link rel="stylesheet" href="http://127.0.0.1:9/s.css">`, /<link|s\.css/i],
  ["nested frame", `<iframe srcdoc="<p>x</p>"></iframe><frame src="http://127.0.0.1:9/f"><div srcdoc="y"></div>`, /iframe|<frame|srcdoc/i],
  ["plug-ins", `<object data="http://127.0.0.1:9/o"></object><embed src="http://127.0.0.1:9/e">`, /<object|<embed/i],
  ["svg link", `<svg><a xlink:href="http://127.0.0.1:9/x"><text>x</text></a><use href="#u"/></svg>`, /href/i],
  ["svg animation", `<svg><a><animate attributeName="href" to="http://127.0.0.1:9/an"/><set attributeName="href" to="http://127.0.0.1:9/set"/><animateMotion/><animateTransform/><discard/><text>t</text></a></svg>`,
    /animate|<set|discard|127\.0\.0\.1/i],
  ["declarative shadow root", `<div><template shadowrootmode="open"><a href="http://127.0.0.1:9/t" onclick="x()">t</a><script>y()</script><template><form action="z"></form></template></template></div>`,
    /href|onclick|<script|<form|action/i],
];

describe("sanitize_html_preview", () => {
  it.each(corpus)("leaves nothing active of a %s", (_name, html, forbidden) => {
    const cleaned = sanitize_html_preview(`<!doctype html><html><head><title>t</title></head><body>${html}</body></html>`);
    // The policy's own text names directives, not these.
    expect(cleaned.replace(PREVIEW_POLICY, "")).not.toMatch(forbidden);
  });

  // Markup whose text, cleaned once, parses into more than was cleaned: an
  // HTML <style> holding text comes back in MathML holding elements.
  const mutating = (inside: string) => `<p>words</p><math><mtext><table><mglyph><style>${inside}</style></mglyph></table></mtext></math>`;
  it.each([
    ["a link", mutating(`<div><a href="http://127.0.0.1:9/div" style="position: fixed; inset: 0">link</a></div>`)],
    ["a MathML link", mutating(`<math href="http://127.0.0.1:9/math">link</math>`)],
    ["a refresh", mutating(`<meta http-equiv="refresh" content="0;url=http://127.0.0.1:9/r">`)],
    ["an event handler", mutating(`<img src="x" onerror="alert(1)">`)],
    // Each parse reveals one more level: past the rounds, only the words are kept.
    ["a link nested in six", Array.from({ length: 6 }).reduce<string>((inside) => mutating(inside), `<div><a href="http://127.0.0.1:9/deep">deep</a></div>`)],
  ])("leaves nothing active where the frame parses the text into %s", (_name, html) => {
    const shown = new DOMParser().parseFromString(sanitize_html_preview(html), "text/html");
    expect([...shown.querySelectorAll('[href], [onerror], meta[http-equiv="refresh" i]')].map((element) => element.outerHTML)).toEqual([]);
    expect(shown.body.textContent).toContain("words");
  });

  it("puts the policy first in the head and keeps inline styles and embedded images", () => {
    const image = "data:image/png;base64,iVBORw0KGgo=";
    const cleaned = sanitize_html_preview(`<head><style>p { color: red }</style></head><body><p style="font-weight: bold">Kept</p><img src="${image}" alt="dot"></body>`);
    expect(cleaned.startsWith("<!doctype html>\n<html><head><meta http-equiv=\"Content-Security-Policy\"")).toBe(true);
    const shown = new DOMParser().parseFromString(cleaned, "text/html");
    expect(shown.head.firstElementChild?.getAttribute("content")).toBe(PREVIEW_POLICY);
    expect(shown.querySelector("style")?.textContent).toBe("p { color: red }");
    expect(shown.querySelector("p")?.getAttribute("style")).toBe("font-weight: bold");
    expect(shown.querySelector("img")?.getAttribute("src")).toBe(image);
  });

  it("keeps the policy the only one that counts when the file brings its own", () => {
    const cleaned = sanitize_html_preview(`<head><meta http-equiv="Content-Security-Policy" content="default-src *"></head><p>x</p>`);
    const shown = new DOMParser().parseFromString(cleaned, "text/html");
    expect([...shown.querySelectorAll("meta[http-equiv]")].map((meta) => meta.getAttribute("content"))).toEqual([PREVIEW_POLICY]);
  });

  // A file without colours of its own is drawn in the page's scheme, so a
  // dark palette's preview is not a white frame; one that names its scheme keeps it.
  it.each([
    ["no scheme, dark page", "<p>x</p>", "dark", "dark"],
    ["no scheme, light page", "<p>x</p>", "light", "light"],
    ["its own scheme", `<head><meta name="color-scheme" content="light"></head><p>x</p>`, "dark", "light"],
  ] as const)("draws a file with %s in the right colour scheme", (_case, html, page, expected) => {
    const shown = new DOMParser().parseFromString(sanitize_html_preview(html, page), "text/html");
    expect([...shown.querySelectorAll('meta[name="color-scheme"]')].map((meta) => meta.getAttribute("content"))).toEqual([expected]);
  });
});
