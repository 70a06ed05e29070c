// A minimal ACP agent for tests, built on the protocol's own SDK. It checks
// every message the client sends against the protocol's JSON schema (the
// envelope, and the params or result of the method concerned), logs each one
// with its findings to the file named by VELTRANE_ACP_PEER_LOG, and answers
// every prompt with one text chunk, one permission request and a second
// chunk that tells which option came back.
import { appendFileSync } from "node:fs";
import { createRequire } from "node:module";
import { Readable, Writable } from "node:stream";

import * as acp from "@agentclientprotocol/sdk";
import Ajv2020 from "ajv/dist/2020.js";

const require = createRequire(import.meta.url);
const schema = require("@agentclientprotocol/sdk/schema/v1/schema.json");
const logPath = process.env.VELTRANE_ACP_PEER_LOG;

// --- schema checks -----------------------------------------------------------

const ajv = new Ajv2020({ strict: false, allErrors: true });
for (const name of ["int64", "uint64", "int32", "uint32", "uint16"]) ajv.addFormat(name, { type: "number", validate: Number.isInteger });
ajv.addFormat("double", { type: "number", validate: () => true });
ajv.addFormat("uri", { type: "string", validate: () => true });
ajv.addSchema(schema, "acp");

// What a client may send: the "Client" branch of the top-level union.
const clientBranch = schema.anyOf.findIndex((branch) => branch.title === "Client");
const validateEnvelope = ajv.getSchema(`acp#/anyOf/${clientBranch}`);

// The schema marks each method's types with x-method and x-side ("agent":
// handled by the agent). Requests and notifications we receive are checked
// against the agent side's params; our answers to our own requests against
// the client side's response.
const paramsByMethod = new Map();
const resultByMethod = new Map();
for (const [name, definition] of Object.entries(schema.$defs)) {
  const method = definition["x-method"];
  if (!method) continue;
  if (definition["x-side"] === "agent" && /(Request|Notification)$/.test(name)) paramsByMethod.set(method, name);
  if (definition["x-side"] === "client" && name.endsWith("Response")) resultByMethod.set(method, name);
}
const check = (definition, value) => {
  const validate = ajv.getSchema(`acp#/$defs/${definition}`);
  return validate(value) ? [] : validate.errors.map((e) => `${definition}${e.instancePath} ${e.message}`);
};

const ourRequests = new Map(); // id we sent -> method

function findings(message) {
  const errors = [];
  if (!validateEnvelope(message)) errors.push(...validateEnvelope.errors.map((e) => `envelope${e.instancePath} ${e.message}`));
  if (message.jsonrpc !== "2.0") errors.push("jsonrpc must be \"2.0\"");
  if (typeof message.method === "string") {
    const definition = paramsByMethod.get(message.method);
    if (!definition) errors.push(`unknown method ${message.method}`);
    else errors.push(...check(definition, message.params));
  } else {
    const method = ourRequests.get(message.id);
    if (method === undefined) errors.push(`response to an unknown request ${JSON.stringify(message.id)}`);
    else if ("result" in message) errors.push(...check(resultByMethod.get(method), message.result));
    ourRequests.delete(message.id);
  }
  return errors;
}

const log = (entry) => {
  if (logPath) appendFileSync(logPath, JSON.stringify(entry) + "\n");
};

// --- transport: stdin lines are checked before the SDK sees them ------------

let pending = "";
const incoming = new ReadableStream({
  start(controller) {
    process.stdin.on("data", (chunk) => {
      pending += chunk.toString("utf8");
      let end;
      while ((end = pending.indexOf("\n")) >= 0) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        let message;
        try {
          message = JSON.parse(line);
        } catch {
          log({ line, errors: ["not JSON"] });
          continue;
        }
        log({ message, errors: findings(message) });
        controller.enqueue(new TextEncoder().encode(line + "\n"));
      }
    });
    process.stdin.on("end", () => controller.close());
  },
});

// Notes the ids of our own requests so that their answers can be checked.
const outgoing = Writable.toWeb(
  new Writable({
    write(chunk, _encoding, done) {
      for (const line of Buffer.from(chunk).toString("utf8").split("\n")) {
        if (!line) continue;
        const message = JSON.parse(line);
        if (typeof message.method === "string" && message.id !== undefined) ourRequests.set(message.id, message.method);
      }
      process.stdout.write(chunk, done);
    },
  }),
);

// --- the agent ---------------------------------------------------------------

const modes = {
  currentModeId: "default",
  availableModes: [
    { id: "default", name: "Default" },
    { id: "yolo", name: "YOLO" },
  ],
};
const config = { model: "kimi-test", thinking: "off" };
const configOptions = () => [
  { id: "model", name: "Model", category: "model", type: "select", currentValue: config.model,
    options: [{ value: "kimi-test", name: "Kimi Test" }, { value: "kimi-other", name: "Kimi Other" }] },
  { id: "thinking", name: "Thinking", category: "thought_level", type: "select", currentValue: config.thinking,
    options: [{ group: "levels", name: "Levels", options: [{ value: "off", name: "Off" }, { value: "high", name: "High" }] }] },
];
const cancelled = new Set();

const text = (sessionId, content) => ({
  sessionId,
  update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: content } },
});

const app = acp
  .agent({ name: "veltrane-acp-test-peer" })
  .onRequest(acp.methods.agent.initialize, () => ({
    protocolVersion: 1,
    agentInfo: { name: "Kimi Code CLI", version: "0.0.0-test" },
    agentCapabilities: { loadSession: true, sessionCapabilities: { close: {} } },
  }))
  .onRequest(acp.methods.agent.session.new, () => ({ sessionId: "peer-session-1", modes, configOptions: configOptions() }))
  .onRequest(acp.methods.agent.session.load, async ({ params, client }) => {
    await client.notify(acp.methods.client.session.update, text(params.sessionId, "history that must not be shown"));
    return { modes, configOptions: configOptions() };
  })
  .onRequest(acp.methods.agent.session.setMode, () => ({}))
  .onRequest(acp.methods.agent.session.setConfigOption, ({ params }) => {
    config[params.configId] = params.value;
    return { configOptions: configOptions() };
  })
  .onRequest(acp.methods.agent.session.close, () => ({}))
  .onNotification(acp.methods.agent.session.cancel, ({ params }) => {
    cancelled.add(params.sessionId);
  })
  .onRequest(acp.methods.agent.session.prompt, async ({ params, client }) => {
    const { sessionId } = params;
    cancelled.delete(sessionId);
    await client.notify(acp.methods.client.session.update, text(sessionId, `peer heard: ${params.prompt[0].text}`));
    const answer = await client.request(acp.methods.client.session.requestPermission, {
      sessionId,
      toolCall: { toolCallId: "call-1", title: "Write notes.txt", kind: "edit", status: "pending" },
      options: [
        { optionId: "once", name: "Allow once", kind: "allow_once" },
        { optionId: "always", name: "Allow for this session", kind: "allow_always" },
        { optionId: "no", name: "Reject", kind: "reject_once" },
      ],
    });
    // A client that cancels the turn answers its pending requests "cancelled".
    if (answer.outcome.outcome === "cancelled" || cancelled.has(sessionId)) return { stopReason: "cancelled" };
    await client.notify(acp.methods.client.session.update, text(sessionId, `permission: ${answer.outcome.optionId}`));
    return { stopReason: "end_turn" };
  });

const connection = app.connect(acp.ndJsonStream(outgoing, incoming));
await connection.closed;
