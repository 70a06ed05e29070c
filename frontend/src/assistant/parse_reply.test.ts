// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { ASSISTANT_TEXTS } from "./messages";
import { parse_assistant_reply, type ParsedReply } from "./parse_reply";
import type { AssistantPhase, TaskProposal } from "./records";
import { block, clarify, criterion, draft, plan, proposal, stored } from "../test-support/assistant_replies";

function message(reply: unknown, phase: AssistantPhase | undefined = undefined, current: readonly TaskProposal[] = [], deadline = "2025-06-30") {
  const result = parse_assistant_reply(reply, 1, phase, deadline, current);
  return result.ok ? "ok" : result.message.en;
}

const many = (count: number, make: (index: number) => unknown) => Array.from({ length: count }, (_, index) => make(index));

describe("reading a reply", () => {
  // Each case fails one check, in the order the checks run.
  it.each<[string, unknown, string, AssistantPhase?, number?]>([
    ["not a text", 42, "Invalid assistant reply."],
    ["over the limit, block and all", block(clarify()) + " ".repeat(1_048_576), "Invalid assistant reply."],
    ["no block", "Just a question?", ASSISTANT_TEXTS.final_block.en],
    ["a block in the middle", block(clarify(), "Intro\n", "\nMore text after.\n"), ASSISTANT_TEXTS.final_block.en],
    ["two blocks", block(clarify()) + block(clarify()), ASSISTANT_TEXTS.final_block.en],
    ["an opener that never closes", "```veltrane\n{}\n", ASSISTANT_TEXTS.final_block.en],
    ["a closer with more than backticks", "```veltrane\n{}\n```json\n", ASSISTANT_TEXTS.final_block.en],
    ["an opener with text after its word", "```veltrane json\n{}\n```\n", ASSISTANT_TEXTS.final_block.en],
    ["a body that is not JSON", block("{ type: clarify }"), ASSISTANT_TEXTS.json_invalid.en],
    ["an empty body", "```veltrane\n```", ASSISTANT_TEXTS.json_invalid.en],
    ["a list", block([clarify()]), "Invalid assistant reply."],
    ["an unknown key", block(clarify({ status: "done" })), "Assistant reply contains unsupported fields."],
    ["another goal version", block(clarify({ baseGoalVersion: 2 })), ASSISTANT_TEXTS.version_differs.en],
    ["a version as text", block(clarify({ baseGoalVersion: "1" })), ASSISTANT_TEXTS.version_differs.en],
    ["a goal version below 1", block(clarify({ baseGoalVersion: 0 })), ASSISTANT_TEXTS.version_differs.en, undefined, 0],
    ["an unknown type", block(clarify({ type: "review" })), ASSISTANT_TEXTS.type_invalid.en],
    ["another phase than asked", block(clarify()), ASSISTANT_TEXTS.phase_differs.en, "plan"],
    ["a clarify reply without the draft key", block({ type: "clarify", baseGoalVersion: 1 }), ASSISTANT_TEXTS.clarify_invalid.en],
    ["a clarify reply with proposals", block(clarify({ proposals: [] })), ASSISTANT_TEXTS.clarify_invalid.en],
    ["a plan reply with a draft", block(plan([proposal("a")], { draft: null })), ASSISTANT_TEXTS.plan_empty.en],
    ["a plan reply without proposals", block(plan([])), ASSISTANT_TEXTS.plan_empty.en],
    ["101 proposals", block(plan(many(101, (index) => proposal(`p${index}`)))), ASSISTANT_TEXTS.plan_empty.en],
  ])("refuses %s", (_, reply, expected, phase, version = 1) => {
    const result = parse_assistant_reply(reply, version, phase, "", []);
    expect(result.ok ? "ok" : result.message.en).toBe(expected);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["a draft that is no object", { draft: "Ship it" }, "Invalid goal draft."],
    ["an unknown draft field", { draft: draft({ status: "active" }) }, "Goal draft contains unsupported fields."],
    ["no criteria", { draft: draft({ criteria: [] }) }, "A goal draft needs 1–50 success criteria."],
    ["51 criteria", { draft: draft({ criteria: many(51, (index) => criterion(`C${index}`)) }) }, "A goal draft needs 1–50 success criteria."],
    ["a criterion that is no object", { draft: draft({ criteria: [criterion(), "C"] }) }, "Invalid success criterion 2."],
    ["a criterion without target", { draft: draft({ criteria: [{ ...criterion(), target: undefined }] }) }, "Success criterion 1 success standard must be valid text."],
    ["a blank method", { draft: draft({ criteria: [{ ...criterion(), method: " \t" }] }) }, "Success criterion 1 verification method cannot be empty."],
    ["a repeated criterion", { draft: draft({ criteria: [criterion("Same"), criterion(" Same ")] }) }, "Success criteria cannot be duplicated."],
    ["a blank title", { draft: draft({ title: "  " }) }, "Goal name cannot be empty."],
    ["no intent key", { draft: draft({ intent: undefined }) }, "Why this matters must be valid text."],
    ["a control character", { draft: draft({ expected: "Beta\u0007" }) }, "Expected outcome must be valid text."],
    ["a form feed, escaped in short", { draft: draft({ intent: "Why\f" }) }, "Why this matters must be valid text."],
    // Half of a character, which no saved workspace can hold.
    ["a lone high surrogate", { draft: draft({ title: "Ship \ud83d" }) }, "Goal name must be valid text."],
    ["a lone low surrogate", { draft: draft({ criteria: [criterion("\ude80 first")] }) }, "Success criterion 1 condition must be valid text."],
    ["a text over 20,000 units", { draft: draft({ constraints: "x".repeat(20_001) }) }, "Scope and constraints must be valid text."],
    ["2025-02-30", { draft: draft({ deadline: "2025-02-30" }) }, "deadline is not a real date."],
    ["0000-01-01", { draft: draft({ deadline: "0000-01-01" }) }, "deadline is not a real date."],
    ["a date in another form", { draft: draft({ deadline: "2025-2-3" }) }, "deadline must be a YYYY-MM-DD date or empty."],
    ["a summary that is no text", { draft: draft({ currentSummary: 3 }) }, "Current context must be valid text."],
  ])("refuses a draft with %s", (_, extra, expected) => {
    expect(message(block(clarify(extra)))).toBe(expected);
  });

  it.each<[string, unknown[], string, TaskProposal[]?]>([
    ["a proposal that is no object", [null], "Invalid task proposal 1."],
    ["an unknown proposal field", [proposal("a", { status: "adopted" })], "Task proposal 1 contains unsupported fields."],
    ["an id with a blank", [proposal("a b")], "Invalid task proposal identifier."],
    ["an id of 129 characters", [proposal("x".repeat(129))], "Invalid task proposal identifier."],
    ["no id", [proposal("a", { id: undefined })], "Invalid task proposal identifier."],
    ["dependencies that are no list", [proposal("a", { dependsOn: "b" })], "Invalid task dependencies."],
    ["101 dependencies", [proposal("a", { dependsOn: many(101, (index) => `d${index}`) })], "Invalid task dependencies."],
    ["a bad dependency id", [proposal("a", { dependsOn: ["b c"] })], "Invalid task dependencies."],
    ["a repeated dependency", [proposal("a", { dependsOn: ["b", "b"] }), proposal("b")], "Task dependencies cannot be duplicated."],
    ["a blank title", [proposal("a", { title: "" })], "Task proposal 1 title cannot be empty."],
    ["a blank acceptance", [proposal("a"), proposal("b", { acceptance: " " })], "Task proposal 2 acceptance method cannot be empty."],
    ["a repeated id", [proposal("a"), proposal("a")], "Task proposal identifiers cannot be duplicated."],
    ["a deadline after the goal's", [proposal("a", { deadline: "2025-07-01" })], "Task deadlines cannot be later than the goal deadline."],
    ["a cycle", [proposal("a", { dependsOn: ["b"] }), proposal("b", { dependsOn: ["a"] })], "Task dependencies cannot form a cycle."],
    ["a proposal depending on itself", [proposal("a", { dependsOn: ["a"] })], "Task dependencies cannot form a cycle."],
    ["an unknown dependency", [proposal("a", { dependsOn: ["b"] })], "A task dependency references a missing suggestion."],
    [
      "a dependent due before its prerequisite",
      [proposal("a", { dependsOn: ["b"], deadline: "2025-05-01" }), proposal("b", { deadline: "2025-06-01" })],
      "A dependent task cannot be due before its prerequisite.",
    ],
    ["the id of an adopted proposal", [proposal("a")], ASSISTANT_TEXTS.adopted_id_reused.en, [stored("a", { status: "adopted", taskId: "t" })]],
    [
      "a dependency on a dismissed proposal, which the new list drops",
      [proposal("b", { dependsOn: ["a"] })], "A task dependency references a missing suggestion.", [stored("a", { status: "dismissed" })],
    ],
  ])("refuses proposals with %s", (_, proposals, expected, current = []) => {
    expect(message(block(plan(proposals)), "plan", current)).toBe(expected);
  });

  it("reads a closer with trailing blanks, CRLF line ends and white space after the block", () => {
    const body = JSON.stringify(clarify(), null, 2).split("\n");
    const crlf = ["Done.", "```veltrane", ...body, "```  \t", "", "  "].join("\r\n");
    expect(message(crlf)).toBe("ok");
    expect(message("Done.\n```veltrane \t\n" + JSON.stringify(clarify()) + "\n``` \t \n\n")).toBe("ok");
  });

  it("reads a character escaped as both its halves", () => {
    const escaped = JSON.stringify(clarify({ draft: draft({ title: "Ship it" }) })).replace("Ship it", "Ship \\ud83d\\ude80");
    const result = parse_assistant_reply(block(escaped), 1, "clarify", "", []);
    expect(result).toMatchObject({ ok: true, draft: { title: "Ship \u{1F680}" } });
  });

  it("gives the checked draft trimmed, or no draft for a question", () => {
    const result = parse_assistant_reply(block(clarify({ draft: draft({ title: "  Ship  ", intent: " why " }) })), 1, "clarify", "", []);
    expect(result).toMatchObject({ ok: true, phase: "clarify", baseGoalVersion: 1, draft: { title: "Ship", intent: "why" } });
    expect(parse_assistant_reply(block(clarify({ draft: null })), 1, "clarify", "", [])).toEqual({ ok: true, phase: "clarify", baseGoalVersion: 1 });
  });

  it("gives the reply's proposals as suggestions of this goal version", () => {
    const result = parse_assistant_reply(block(plan([proposal("a", { title: " A " }), proposal("b", { dependsOn: ["a"] })])), 1, "plan", "", []);
    expect(result.ok && result.phase === "plan" && result.proposals).toEqual([
      stored("a", { title: "A" }), stored("b", { dependsOn: ["a"] }),
    ]);
  });

  it("keeps adopted and edited proposals in the check: an adopted one may be due after the goal, an edited id wins", () => {
    const current = [
      stored("late", { status: "adopted", deadline: "2025-12-31", taskId: "t" }),
      stored("edited", { edited: true, baseGoalVersion: 0 }),
    ];
    const reply = block(plan([proposal("edited"), proposal("new", { dependsOn: ["late", "edited"] })]));
    expect(message(reply, "plan", current, "2025-06-30")).toBe("ok");
  });

  it("treats prototype names as ordinary ids", () => {
    const ids = ["__proto__", "constructor", "toString"];
    const chained = ids.map((id, index) => proposal(id, { dependsOn: index === 0 ? [] : [ids[index - 1]] }));
    const result = parse_assistant_reply(block(plan(chained)), 1, "plan", "", []);
    expect(result.ok && result.phase === "plan" && result.proposals.map((checked) => [checked.id, checked.dependsOn])).toEqual([
      ["__proto__", []], ["constructor", ["__proto__"]], ["toString", ["constructor"]],
    ]);
    // A missing "constructor" or "toString" is missing, not found on a prototype.
    expect(message(block(plan([proposal("a", { dependsOn: ["constructor"] })])), "plan")).toBe(ASSISTANT_TEXTS.dependency_missing.en);
    expect(message(block(plan([proposal("toString", { dependsOn: ["toString"] })])), "plan")).toBe(ASSISTANT_TEXTS.dependency_cycle.en);
    expect(message(block(plan([proposal("__proto__"), proposal("__proto__")])), "plan")).toBe(ASSISTANT_TEXTS.proposal_id_repeated.en);
    expect(message(block(`{"type":"clarify","baseGoalVersion":1,"draft":null,"__proto__":{}}`))).toBe("Assistant reply contains unsupported fields.");
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe("reading any reply", () => {
  const generic = /^(Invalid .+\.|.+ (must be valid text\.|cannot be empty\.|contains unsupported fields\.|must be a YYYY-MM-DD date or empty\.|is not a real date\.))$/;
  const listed = new Set(Object.values(ASSISTANT_TEXTS).map((texts) => texts.en));
  const only_listed = (result: ParsedReply) => result.ok || listed.has(result.message.en) || generic.test(result.message.en);
  const ids = fc.constantFrom("a", "b", "step-1", "__proto__", "constructor", "toString", "", "x y");
  const json = fc.jsonValue({ maxDepth: 3 });
  const current = fc.array(fc.record({
    id: ids, status: fc.constantFrom("suggested", "adopted", "dismissed"), edited: fc.boolean(),
    dependsOn: fc.array(ids, { maxLength: 3 }), deadline: fc.constantFrom("", "2025-01-01", "2026-01-01"),
  }).map(({ id, ...extra }) => stored(id, extra as Partial<TaskProposal>)), { maxLength: 4 });
  const phase = fc.constantFrom<AssistantPhase | undefined>("clarify", "plan", undefined);

  it("says only the listed messages of any text", () => {
    fc.assert(fc.property(fc.string({ unit: "binary", maxLength: 200 }), phase, (text, asked) =>
      only_listed(parse_assistant_reply(text, 1, asked, "", []))));
  });

  it("says only the listed messages of any JSON value in a block", () => {
    fc.assert(fc.property(json, phase, current, (value, asked, proposals) =>
      only_listed(parse_assistant_reply(block(value), 1, asked, "2025-06-30", proposals))));
  });

  // A valid reply with one key of one of its records replaced or removed.
  const mutated = fc.tuple(
    fc.constantFrom<"clarify" | "plan">("clarify", "plan"),
    fc.array(fc.tuple(ids, fc.array(ids, { maxLength: 3 }), fc.constantFrom("", "2025-05-01", "2025-07-01")), { minLength: 1, maxLength: 4 }),
    fc.constantFrom("reply", "draft", "criterion", "proposal"),
    fc.constantFrom("type", "baseGoalVersion", "draft", "proposals", "title", "intent", "criteria", "deadline", "text", "target", "id", "dependsOn", "extra"),
    fc.option(json, { nil: undefined }),
  ).map(([type, shapes, where, key, value]) => {
    const proposals = shapes.map(([id, depends, deadline]) => proposal(id, { dependsOn: depends, deadline }));
    const reply: Record<string, unknown> = type === "clarify" ? clarify() : plan(proposals);
    const target = where === "reply" ? reply
      : where === "draft" ? (reply.draft as Record<string, unknown> | undefined)
        : where === "criterion" ? ((reply.draft as { criteria?: Record<string, unknown>[] } | undefined)?.criteria?.[0])
          : proposals[0] as Record<string, unknown>;
    if (target !== undefined) {
      if (value === undefined) delete target[key];
      else target[key] = value;
    }
    return block(reply);
  });

  it("says only the listed messages of mutated valid replies, and never throws", () => {
    fc.assert(fc.property(mutated, phase, current, (reply, asked, proposals) =>
      only_listed(parse_assistant_reply(reply, 1, asked, "2025-06-30", proposals))), { numRuns: 500 });
  });
});
