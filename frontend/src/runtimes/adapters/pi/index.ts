// Pi: the app manages its mode, model, provider and session itself, so a run
// carries only the flags listed here; its session comes in a record of its own.

import { APPROVAL_TEXTS as A, fill, RUNTIME_TEXTS } from "../../messages";
import { is_json_object, type JsonObject } from "../../../state";
import type { BothTexts } from "../../../text/both_texts";
import { claude_permission_override } from "../claude";
import { first_separator, model_report, PLAIN_RECORD, report_text, token_usage, type AgentRecord, type ModelReport } from "../record";
import { classify_pi } from "./classify";
import { PiFolder } from "./group";
import { parse_pi_record } from "./output";

// "--no-mcp" is among them: restricted goal-assistant runs send it.
const PI_FLAGS = new Set([
  "--no-mcp", "--offline", "--approve", "--no-approve", "--no-tools", "--no-builtin-tools", "--no-skills", "--no-themes",
  "--no-extensions", "--no-context-files", "--no-prompt-templates",
]);
const PI_VALUE_FLAGS = new Set(["--tools", "--exclude-tools", "--skill", "--extension", "--system-prompt", "--append-system-prompt"]);

export function validate_pi_arguments(args: readonly string[]): BothTexts | undefined {
  for (let index = 0; index < args.length; index += 1) {
    const arg = args[index];
    if (PI_FLAGS.has(arg)) continue;
    if (!PI_VALUE_FLAGS.has(arg)) return fill(RUNTIME_TEXTS.pi_unsupported, arg);
    const value = args[index + 1];
    // An empty value is refused too: the Pi launcher would refuse it.
    if (value === undefined || value === "" || value.startsWith("-")) return fill(RUNTIME_TEXTS.pi_value, arg);
    index += 1;
  }
  return undefined;
}

// The end of an assistant message: its text blocks, one blank line apart.
function pi_final_reply(record: JsonObject): string | undefined {
  const message = record.type === "message_end" ? record.message : undefined;
  if (!is_json_object(message) || message.role !== "assistant") return undefined;
  const content = Array.isArray(message.content) ? message.content : [];
  return content.flatMap((block) => {
    if (!is_json_object(block) || block.type !== "text") return [];
    return [typeof block.text === "string" ? block.text : ""];
  }).join("\n\n");
}

// The model, provider and tokens of an assistant message.
function pi_model_report(record: JsonObject): ModelReport | undefined {
  const message = record.type === "message_end" ? record.message : undefined;
  if (!is_json_object(message) || message.role !== "assistant") return undefined;
  const usage = is_json_object(message.usage) ? message.usage : {};
  return model_report({
    model: report_text(message.model), provider: report_text(message.provider),
    latest: token_usage({ input: usage.input, cachedInput: usage.cacheRead, output: usage.output, total: usage.totalTokens }),
  });
}

export const PI: AgentRecord = {
  ...PLAIN_RECORD,
  label: "Pi · JSON",
  session_of: (record) => (record.type === "session" ? record.id : undefined),
  permission_override: claude_permission_override,
  reasoning_override: first_separator,
  check_arguments: validate_pi_arguments,
  effort_refusal: RUNTIME_TEXTS.effort_unsupported,
  final_reply: pi_final_reply,
  model_report: pi_model_report,
  read_output: parse_pi_record,
  classify: (record) => classify_pi(record),
  trace_folder: (slots) => new PiFolder(slots),
  // Its extensions' confirm dialogs.
  approval_texts: { options: { allow_once: A.confirm, reject_once: A.cancel } },
  // Only the tools that read, and nothing loaded beyond the app's own.
  assistant_restriction: {
    args: ["--tools", "read,grep,find,ls", "--no-mcp", "--no-extensions", "--no-skills", "--no-prompt-templates", "--no-context-files"],
  },
};
