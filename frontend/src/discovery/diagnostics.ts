// Diagnostic values and model source labels of a discovery report as
// sentences: a value is a lower-case code, optionally followed by U+001F and
// a detail. Anything that is not one (a message of some other origin) is
// shown as it is; in English, a sentence an older version stored in Chinese
// is translated back.

import { type BothTexts, type Language, pick_text } from "../text/both_texts";
import { CACHE_RETRY_SUFFIX, DETAIL_DIAGNOSTICS, DETAIL_SOURCES, PLAIN_DIAGNOSTICS, PLAIN_SOURCES } from "./diagnostic_texts";

const DETAIL_SEPARATOR = "\u001f";
const CODE = /^[a-z0-9_]+$/;
const LEADING_ERROR = /^Error:\s*/;
const FINAL_MARK = /[.!?。！？]$/;
const SOURCE_SEPARATOR = " · ";

function split_detail(value: string): { code: string; detail: string } | undefined {
  const at = value.indexOf(DETAIL_SEPARATOR);
  if (at < 0) return undefined;
  const code = value.slice(0, at);
  return CODE.test(code) ? { code, detail: value.slice(at + 1) } : undefined;
}

function with_cache_retry(failure: string, language: Language): string {
  return failure.replace(FINAL_MARK, "") + pick_text(CACHE_RETRY_SUFFIX, language);
}

// The Chinese sentences of plain codes, by their text.
const ENGLISH_OF_CHINESE: ReadonlyMap<string, string> = new Map(
  [...PLAIN_DIAGNOSTICS.values()].map((texts) => [texts.zh, texts.en]),
);

// A Chinese sentence an older version stored, in English; undefined when it is not one.
function english_of_stored_chinese(text: string): string | undefined {
  const exact = ENGLISH_OF_CHINESE.get(text);
  if (exact !== undefined) return exact;
  if (text.endsWith(CACHE_RETRY_SUFFIX.zh)) {
    // The retried failure lost its final mark to the suffix.
    const failure = text.slice(0, -CACHE_RETRY_SUFFIX.zh.length);
    const whole = ENGLISH_OF_CHINESE.has(`${failure}。`) ? `${failure}。` : failure;
    return with_cache_retry(diagnostic_text(whole, "en"), "en");
  }
  for (const { before, after } of DETAIL_DIAGNOSTICS.values()) {
    if (!text.startsWith(before.zh) || !text.endsWith(after.zh)) continue;
    const detail = text.slice(before.zh.length, text.length - after.zh.length);
    if (detail !== "" || after.zh === "") return before.en + detail + after.en;
  }
  return undefined;
}

export function diagnostic_text(value: string, language: Language): string {
  const text = value.trim().replace(LEADING_ERROR, "");
  if (CODE.test(text)) {
    const plain = PLAIN_DIAGNOSTICS.get(text);
    if (plain !== undefined) return pick_text(plain, language);
  }
  const parts = split_detail(text);
  if (parts !== undefined) {
    if (parts.code === "trying_local_cache") return with_cache_retry(diagnostic_text(parts.detail, language), language);
    const message = DETAIL_DIAGNOSTICS.get(parts.code);
    if (message !== undefined) return pick_text(message.before, language) + parts.detail + pick_text(message.after, language);
  }
  if (language === "en") return english_of_stored_chinese(text) ?? text;
  return text;
}

const ENGLISH_OF_CHINESE_SOURCE: ReadonlyMap<string, string> = new Map(
  [...PLAIN_SOURCES.values()].map((texts) => [texts.zh, texts.en]),
);

// Chinese labels with a detail, as older versions stored them.
const STORED_CHINESE_SOURCES: readonly [RegExp, (match: RegExpExecArray) => string][] = [
  [/^进程环境 \/ (.+)$/u, (match) => `Process environment / ${match[1]}`],
  [/^models_cache\.json \/ (.+) \/ 缓存$/u, (match) => `models_cache.json / ${match[1]} / cache`],
  [/^(.+)\.traecli\.toml \/ 候选（--profile \1）$/u, (match) => `${match[1]}.traecli.toml / candidate (--profile ${match[1]})`],
];

function source_part(part: string, language: Language): string {
  const parts = split_detail(part);
  if (parts !== undefined) {
    const label = DETAIL_SOURCES.get(parts.code);
    if (label !== undefined) return pick_text(label(parts.detail, source_part(parts.detail, language)), language);
  }
  const plain: BothTexts | undefined = PLAIN_SOURCES.get(part);
  if (plain !== undefined) return pick_text(plain, language);
  if (language === "zh") return part;
  const exact = ENGLISH_OF_CHINESE_SOURCE.get(part);
  if (exact !== undefined) return exact;
  for (const [pattern, english] of STORED_CHINESE_SOURCES) {
    const match = pattern.exec(part);
    if (match !== null) return english(match);
  }
  return part;
}

// Each source of a model, as one label.
export function diagnostic_source_text(value: string, language: Language): string {
  return value.split(SOURCE_SEPARATOR).map((part) => source_part(part, language)).join(SOURCE_SEPARATOR);
}
