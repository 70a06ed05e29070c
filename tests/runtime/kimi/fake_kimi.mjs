#!/usr/bin/env node
// A stand-in for Kimi Code CLI in ACP mode: opens a session, answers each
// prompt with 300 message chunks and the end of the turn, then exits at once
// (the end of the output right behind the turn's last line).
import { createInterface } from "node:readline";

const send = (object) => process.stdout.write(JSON.stringify({ jsonrpc: "2.0", ...object }) + "\n");
const session = "kimi-session-1";

const answers = {
  initialize: () => ({ protocolVersion: 1, agentInfo: { name: "Kimi Code CLI" }, agentCapabilities: {} }),
  "session/new": () => ({ sessionId: session, modes: { availableModes: [{ id: "default" }, { id: "yolo" }] } }),
  "session/set_mode": () => ({}),
};

createInterface({ input: process.stdin }).on("line", (line) => {
  const message = JSON.parse(line);
  if (message.method === "session/prompt") {
    for (let i = 0; i < 300; i++) {
      send({
        method: "session/update",
        params: { sessionId: session, update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: `part ${i}` } } },
      });
    }
    send({ id: message.id, result: { stopReason: "end_turn" } });
    process.exit(0);
  }
  const answer = answers[message.method];
  if (answer && message.id !== undefined) send({ id: message.id, result: answer() });
});
