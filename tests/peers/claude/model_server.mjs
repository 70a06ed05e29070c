#!/usr/bin/env node
// A stand-in model endpoint on loopback for Claude Code peer tests: it
// speaks just enough of the Messages API (streamed and not) to carry a
// conversation, and answers by markers in the conversation, never by chance:
//
//   - the newest user turn holds a tool result: the final text
//     "Tool finished: <result>", plus "Follow-up seen: <text>" for every
//     "[follow-up]" text that arrived with it;
//   - the newest user text holds "[use-tool]": a Bash tool call that runs
//     `echo veltrane-peer-tool`, which needs the user's permission;
//   - a "[follow-up]" text on its own: "Follow-up seen: <text>", and
//     "(same conversation)" when an earlier "[use-tool]" prompt is in the
//     history of the request;
//   - the newest user text holds "[write-file] <directory>": a Write tool call
//     that writes <directory>/report.html, which needs the user's permission;
//     once its result arrives, a reply with the page as an `html` fenced block
//     carrying `filename=report.html` and a link to the written file;
//   - the newest user text holds "[echo]": a thinking block, then the text
//     after the marker repeated as the reply;
//   - anything else: "Stand-in reply".
//
// It prints its port as its first line and logs one line per request on
// standard error. It ends when its standard input closes.
import { createServer } from "node:http";

const TOOL_COMMAND = "touch veltrane-peer-tool.txt && echo veltrane-peer-tool";

function textsOf(message) {
  if (typeof message.content === "string") return [message.content];
  return message.content.filter((block) => block.type === "text").map((block) => block.text);
}

function toolResultsOf(message) {
  if (typeof message.content === "string") return [];
  return message.content
    .filter((block) => block.type === "tool_result")
    .map((block) => (typeof block.content === "string" ? block.content : block.content.map((part) => part.text ?? "").join("")));
}

// The turn the model answers: every message after the last assistant message
// (user messages, and the system notes Claude Code puts between them).
function newestUserTurn(messages) {
  let start = messages.length;
  while (start > 0 && messages[start - 1].role !== "assistant") start--;
  return messages.slice(start);
}

function followUps(texts) {
  return texts.filter((text) => text.includes("[follow-up]")).map((text) => text.slice(text.indexOf("[follow-up]")));
}

function answer(body) {
  const messages = body.messages ?? [];
  const turn = newestUserTurn(messages);
  const texts = turn.flatMap(textsOf);
  const results = turn.flatMap(toolResultsOf);
  const writing = messages.flatMap((m) => (m.role === "user" ? textsOf(m) : [])).find((text) => text.includes("[write-file]"));
  if (results.length > 0 && writing !== undefined) {
    const page = ["<!doctype html>", "<html><body><h1>Release report</h1><p>All checks passed.</p></body></html>"].join("\n");
    return { text: ["Wrote the report to [report.html](report.html).", "", "```html filename=report.html", page, "```", ""].join("\n") };
  }
  if (results.length > 0) {
    const lines = [`Tool finished: ${results.join(" ").trim()}`, ...followUps(texts).map((text) => `Follow-up seen: ${text}`)];
    return { text: lines.join("\n") };
  }
  const write_to = texts.find((text) => text.includes("[write-file]"));
  if (write_to !== undefined) {
    const directory = write_to.slice(write_to.indexOf("[write-file]") + 12).trim().split(/\s/)[0];
    const content = "<!doctype html>\n<html><body><h1>Release report</h1><p>All checks passed.</p></body></html>\n";
    return { tool: { id: `toolu_stand_in_${messages.length}`, name: "Write", input: { file_path: `${directory}/report.html`, content } } };
  }
  if (texts.some((text) => text.includes("[use-tool]"))) {
    return { tool: { id: `toolu_stand_in_${messages.length}`, name: "Bash", input: { command: TOOL_COMMAND, description: "Print a marker" } } };
  }
  const echoed = texts.find((text) => text.includes("[echo]"));
  if (echoed !== undefined) {
    return { thinking: "The prompt asks to be repeated.", text: echoed.slice(echoed.indexOf("[echo]") + 6).trim() };
  }
  const asked = followUps(texts);
  if (asked.length > 0) {
    const earlier = messages.slice(0, messages.length - turn.length).flatMap((m) => (m.role === "user" ? textsOf(m) : []));
    const same = earlier.some((text) => text.includes("[use-tool]")) ? " (same conversation)" : "";
    return { text: asked.map((text) => `Follow-up seen: ${text}${same}`).join("\n") };
  }
  return { text: "Stand-in reply" };
}

function contentBlocks(reply) {
  if (reply.tool) return [{ type: "tool_use", ...reply.tool }];
  const thinking = reply.thinking ? [{ type: "thinking", thinking: reply.thinking, signature: "stand-in" }] : [];
  return [...thinking, { type: "text", text: reply.text }];
}

function messageJson(body, reply) {
  return {
    id: `msg_stand_in_${Date.now()}`,
    type: "message",
    role: "assistant",
    model: body.model ?? "stand-in",
    content: contentBlocks(reply),
    stop_reason: reply.tool ? "tool_use" : "end_turn",
    stop_sequence: null,
    usage: { input_tokens: 10, output_tokens: 5 },
  };
}

function streamMessage(res, body, reply) {
  res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
  const event = (name, data) => res.write(`event: ${name}\ndata: ${JSON.stringify({ type: name, ...data })}\n\n`);
  const message = messageJson(body, reply);
  event("message_start", { message: { ...message, content: [], stop_reason: null, usage: { input_tokens: 10, output_tokens: 1 } } });
  message.content.forEach((block, index) => {
    if (block.type === "text") {
      event("content_block_start", { index, content_block: { type: "text", text: "" } });
      event("content_block_delta", { index, delta: { type: "text_delta", text: block.text } });
    } else if (block.type === "thinking") {
      event("content_block_start", { index, content_block: { type: "thinking", thinking: "", signature: "" } });
      event("content_block_delta", { index, delta: { type: "thinking_delta", thinking: block.thinking } });
      event("content_block_delta", { index, delta: { type: "signature_delta", signature: block.signature } });
    } else {
      event("content_block_start", { index, content_block: { type: "tool_use", id: block.id, name: block.name, input: {} } });
      event("content_block_delta", { index, delta: { type: "input_json_delta", partial_json: JSON.stringify(block.input) } });
    }
    event("content_block_stop", { index });
  });
  event("message_delta", { delta: { stop_reason: message.stop_reason, stop_sequence: null }, usage: { output_tokens: 5 } });
  event("message_stop", {});
  res.end();
}

const server = createServer((req, res) => {
  const chunks = [];
  req.on("data", (chunk) => chunks.push(chunk));
  req.on("end", () => {
    const path = req.url.split("?")[0];
    let body = {};
    try {
      body = chunks.length ? JSON.parse(Buffer.concat(chunks).toString("utf8")) : {};
    } catch {
      body = {};
    }
    if (req.method === "POST" && path === "/v1/messages") {
      const reply = answer(body);
      process.stderr.write(`stand-in model: ${path} stream=${!!body.stream} tools=${(body.tools ?? []).length} -> ${JSON.stringify(reply)}\n`);
      if (body.stream) streamMessage(res, body, reply);
      else {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify(messageJson(body, reply)));
      }
      return;
    }
    if (req.method === "POST" && path === "/v1/messages/count_tokens") {
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ input_tokens: 10 }));
      return;
    }
    process.stderr.write(`stand-in model: unexpected ${req.method} ${req.url}\n`);
    res.writeHead(404, { "content-type": "application/json" });
    res.end(JSON.stringify({ type: "error", error: { type: "not_found_error", message: "not served by the stand-in" } }));
  });
});

server.listen(0, "127.0.0.1", () => {
  process.stdout.write(`${server.address().port}\n`);
});
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
