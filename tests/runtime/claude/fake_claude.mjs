#!/usr/bin/env node
// A fake Claude Code in stream-json mode for the connection tests.
//
//   fake_claude.mjs [--init=ok|reject|silent|exit] [--session=ID|--session=none]
//
// Every line it receives is echoed back as {"type":"fake_received","line":...}
// so that tests can see, in the run's output, what the connection wrote.
// Each user message's text is a list of directives separated by ";" that
// say how this fake answers it (an empty text is "reply"); of a member prompt
// from the page, only the first line of its closing instruction is read:
//   reply          a system message, an assistant message and a successful result
//   hold           no result yet (not even once its tool requests are answered);
//                  "release" or an interrupt answers every held message
//   release        a successful result for each held message and this one
//   merge          one successful result for every held message and this one,
//                  naming them all in user_message_uuids (as Claude Code does
//                  for input that arrived while its turn was working)
//   ask:N          N can_use_tool requests; the result follows once all are answered
//   tool:NAME      an assistant message that calls the tool NAME
//   wait:FILE      the directives after it run once FILE exists (polled; a
//                  relative name is in the working directory); an interrupt
//                  drops them and ends the turn as it does a held message
//   withdraw:ID    a control_cancel_request for ID
//   fail           a result with is_error true
//   double         two successful results for this one message
//   system         a system message with the current session id
//   session:ID     a system message with this session id, then a result
//   nosession      a successful result without any session id
//   unsupported    a control request of another kind than can_use_tool, then a result
//   noid           a control request without a request id
//   number         the bare line 42
//   blank          a line of blanks only
//   line:N         a JSON string line of exactly N bytes, its line feed included
//   burst:N        N assistant messages at once
//   stream:N:R     N lines at R a second, in turn a reply's text, a Write call
//                  and its result, then a successful result
//   garbage        a line that is not JSON
//   cut            a reply whose text is cut between the two halves of an
//                  emoji, as JSON.stringify writes it (a lone \ud83d escape)
//   tail-exit      a last line without a line feed, then the end of output
//   exit           the end of the process
// With FAKE_REPLY_FILE set, every user message is answered as by "reply",
// with that file's text (read at the message) in place of the echo.
import { existsSync, readFileSync } from "node:fs";
import { createInterface } from "node:readline";

const options = Object.fromEntries(
  process.argv.slice(2).map((arg) => arg.replace(/^--/, "").split("=", 2)),
);
const initMode = options.init ?? "ok";
let session = options.session ?? "fake-session-1";
if (session === "none") session = null;

const held = [];
const pendingAsks = new Map(); // request id -> the message waiting for it
const waits = new Set(); // the timers polling for a wait's file
let askCounter = 0;
let toolCounter = 0;

function send(value) {
  process.stdout.write(JSON.stringify(value) + "\n");
}

function withSession(value) {
  return session ? { ...value, session_id: session } : value;
}

function result(extra = {}) {
  send(withSession({ type: "result", subtype: "success", is_error: false, result: "done", ...extra }));
}

// The result's text is "done", or the reply's own as Claude Code gives it.
function reply(text, final = "done") {
  send(withSession({ type: "system", subtype: "init" }));
  send(withSession({ type: "assistant", message: { role: "assistant", content: [{ type: "text", text }] } }));
  result({ result: final });
}

function settleAsk(requestId) {
  const waiting = pendingAsks.get(requestId);
  if (waiting === undefined) return;
  pendingAsks.delete(requestId);
  waiting.open.delete(requestId);
  if (waiting.open.size === 0 && !waiting.held) result();
}

function runDirective(directive, text, message) {
  const [name, argument] = directive.split(/:(.*)/s, 2);
  switch (name) {
    case "":
    case "reply": reply(`echo: ${text}`); break;
    case "hold":
      message.held = true;
      held.push(message);
      break;
    case "release":
      for (let i = 0; i < held.length; i++) result();
      held.length = 0;
      result();
      break;
    case "merge":
      result({ user_message_uuids: [...held.map((m) => m.uuid), message.uuid] });
      held.length = 0;
      break;
    case "ask": {
      for (let i = 0; i < Number(argument); i++) {
        const id = `perm-${++askCounter}`;
        message.open.add(id);
        pendingAsks.set(id, message);
        send({
          type: "control_request",
          request_id: id,
          request: { subtype: "can_use_tool", tool_name: "Bash", input: { command: `echo ${askCounter}` }, tool_use_id: `toolu_${askCounter}` },
        });
      }
      break;
    }
    case "withdraw":
      send({ type: "control_cancel_request", request_id: argument });
      settleAsk(argument);
      break;
    case "tool":
      send(withSession({
        type: "assistant",
        message: { role: "assistant", content: [{ type: "tool_use", id: `toolu_call_${++toolCounter}`, name: argument, input: {} }] },
      }));
      break;
    case "system": send(withSession({ type: "system", subtype: "init" })); break;
    case "fail": result({ subtype: "error_during_execution", is_error: true }); break;
    case "double": result(); result(); break;
    case "session":
      session = argument;
      send({ type: "system", subtype: "init", session_id: session });
      result();
      break;
    case "nosession": send({ type: "result", subtype: "success", is_error: false }); break;
    case "unsupported":
      send({ type: "control_request", request_id: "ctl-1", request: { subtype: "mcp_message", server_name: "x" } });
      result();
      break;
    case "noid": send({ type: "control_request", request: { subtype: "can_use_tool" } }); break;
    case "number": process.stdout.write("42\n"); break;
    case "burst":
      for (let i = 0; i < Number(argument); i++) {
        send(withSession({ type: "assistant", message: { role: "assistant", content: [{ type: "text", text: `part ${i}` }] } }));
      }
      break;
    case "stream": {
      const [count, rate] = argument.split(":").map(Number);
      const start = Date.now();
      let sent = 0;
      const line = (n) => {
        const id = `toolu_stream_${n - (n % 3)}`;
        if (n % 3 === 0) return { type: "assistant", message: { role: "assistant", content: [{ type: "text", text: `Step ${n}: compiled module ${n % 97}.` }] } };
        if (n % 3 === 1) return { type: "assistant", message: { role: "assistant", content: [{ type: "tool_use", id, name: "Write", input: { file_path: `src/module-${n % 97}.ts` } }] } };
        return { type: "user", message: { role: "user", content: [{ type: "tool_result", tool_use_id: id, content: "written" }] } };
      };
      const timer = setInterval(() => {
        const due = Math.min(count, Math.floor(((Date.now() - start) / 1000) * rate));
        for (; sent < due; sent += 1) send(withSession(line(sent)));
        if (sent < count) return;
        clearInterval(timer);
        result();
      }, 5);
      break;
    }
    case "blank": process.stdout.write(" \t\r\f\n"); break;
    case "line": process.stdout.write('"' + "a".repeat(Number(argument) - 3) + '"\n'); break;
    case "garbage": process.stdout.write("{not json\n"); break;
    case "cut": reply(`cut here: ${"\u{1F600}".slice(0, 1)} and on`); break;
    case "tail-exit":
      process.stdout.write(JSON.stringify(withSession({ type: "assistant", tail: true })), () => process.exit(0));
      break;
    case "exit": process.exit(0); break;
    default: send({ type: "fake_unknown_directive", directive });
  }
}

const INSTRUCTION = "Current user instruction:\n";

function directives_of(text) {
  const at = text.lastIndexOf(INSTRUCTION);
  return at < 0 ? text : text.slice(at + INSTRUCTION.length).split("\n", 1)[0];
}

function handle(message) {
  if (message.type === "control_request") {
    const subtype = message.request?.subtype;
    if (subtype === "initialize") {
      if (initMode === "ok") send({ type: "control_response", response: { subtype: "success", request_id: message.request_id, response: {} } });
      if (initMode === "reject") send({ type: "control_response", response: { subtype: "error", request_id: message.request_id, error: "no" } });
      if (initMode === "exit") process.exit(3);
    } else if (subtype === "interrupt") {
      send({ type: "control_response", response: { subtype: "success", request_id: message.request_id } });
      if (held.length > 0 || pendingAsks.size > 0 || waits.size > 0) result({ subtype: "error_during_execution", is_error: true });
      pendingAsks.clear();
      held.length = 0;
      for (const timer of waits) clearInterval(timer);
      waits.clear();
    }
    return;
  }
  if (message.type === "control_response") {
    settleAsk(message.response?.request_id);
    return;
  }
  if (message.type === "user") {
    if (process.env.FAKE_REPLY_FILE) {
      const text = readFileSync(process.env.FAKE_REPLY_FILE, "utf8");
      return reply(text, text);
    }
    const text = String(message.message?.content ?? "");
    const state = { open: new Set(), held: false, uuid: message.uuid };
    runDirectives(directives_of(text).split(";").map((directive) => directive.trim()), text, state);
  }
}

function runDirectives(directives, text, message) {
  for (let index = 0; index < directives.length; index++) {
    const [name, file] = directives[index].split(/:(.*)/s, 2);
    if (name === "wait" && !existsSync(file)) {
      const timer = setInterval(() => {
        if (!existsSync(file)) return;
        clearInterval(timer);
        waits.delete(timer);
        runDirectives(directives.slice(index + 1), text, message);
      }, 50);
      waits.add(timer);
      return;
    }
    if (name !== "wait") runDirective(directives[index], text, message);
  }
}

const lines = createInterface({ input: process.stdin });
lines.on("line", (line) => {
  const message = JSON.parse(line);
  send({ type: "fake_received", line: message });
  handle(message);
});
lines.on("close", () => process.exit(0));
