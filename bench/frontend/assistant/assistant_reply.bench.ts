// Reading and checking a finished assistant reply of 1 MiB: 100 proposals,
// the later ones with 100 dependencies each, all of it in its final block,
// against `JSON.parse` of the same block in the same run. Aim: at most 4x
// and under 20 ms.
//
// Run: cd frontend && npm run bench -- assistant

import { bench, describe } from "vitest";
import { final_block_body, parse_assistant_reply } from "../../../frontend/src/assistant";

const TARGET = 1_048_576;
const ids = Array.from({ length: 100 }, (_, index) => `step-${index}`);
// Each proposal depends on the 100 before it (as many as there are), due a day
// after the last of them.
const proposals = ids.map((id, index) => ({
  id,
  title: `Step ${index}: prepare the next part of the release`,
  delivery: "",
  acceptance: `The reviewer signs off step ${index} with the checklist attached.`,
  deadline: `2025-${String(1 + Math.floor(index / 28)).padStart(2, "0")}-${String(1 + (index % 28)).padStart(2, "0")}`,
  dependsOn: ids.slice(Math.max(0, index - 100), index),
}));
const frame = (delivery: string) => JSON.stringify({
  type: "plan", baseGoalVersion: 3, proposals: proposals.map((proposal) => ({ ...proposal, delivery })),
}, null, 2);
const wrap = (body: string) => `Here is the plan, step by step.\n\n\`\`\`veltrane\n${body}\n\`\`\`\n`;
// The deliverables, mixed scripts and line breaks, fill the reply to 1 MiB.
const unit = "Deliver the change with its notes; 交付变更与说明。\n";
const filled = (length: number) => wrap(frame(unit.repeat(Math.ceil(length / unit.length)).slice(0, length)));
// A line break is two units once escaped: shorten until the reply fits.
let room = Math.floor((TARGET - wrap(frame("")).length) / proposals.length);
while (filled(room).length > TARGET) room -= 16;
const reply = filled(room);
const body = final_block_body(reply)!;

const checked = parse_assistant_reply(reply, 3, "plan", "2025-12-31", []);
if (!checked.ok || reply.length > TARGET) throw new Error(`the reply does not pass: ${JSON.stringify(checked)}, ${reply.length}`);

describe(`a plan reply of ${reply.length} UTF-16 units, 100 proposals`, () => {
  bench("parse_assistant_reply", () => {
    parse_assistant_reply(reply, 3, "plan", "2025-12-31", []);
  });
  bench("JSON.parse of the block (baseline)", () => {
    JSON.parse(body);
  });
});
