#!/usr/bin/env node
// A stand-in for the model service behind the Codex tool, on loopback only,
// speaking just enough of the streamed responses API for the peer tests.
//
// It prints its port on the first line of its output and runs until its
// input ends. Every turn is answered in one of three ways:
//   - after a tool call of this turn came back: a closing message;
//   - a prompt that mentions "marker": a shell command that needs the
//     user's approval (it writes marker.txt in the working directory);
//   - anything else: a short greeting, after a reasoning summary when the
//     prompt holds "[think]".
'use strict';
const http = require('http');

const GREETING = 'Hello from the stand-in model.';
const CLOSING = 'The marker file is written.';
let responses = 0;

// The position of the latest user message: what came before it belongs to
// earlier turns of the conversation.
function lastUserIndex(input) {
  for (let i = input.length - 1; i >= 0; i--) {
    const item = input[i];
    if (item.type === 'message' && item.role === 'user' && Array.isArray(item.content)) return i;
  }
  return -1;
}

function answerItem(request, id) {
  const input = Array.isArray(request.input) ? request.input : [];
  const message = (text) => ({
    type: 'message', role: 'assistant', id: 'msg_' + id, content: [{ type: 'output_text', text, annotations: [] }],
  });
  const userAt = lastUserIndex(input);
  if (input.slice(userAt + 1).some((item) => item.type === 'function_call_output')) return message(CLOSING);
  const userText = userAt < 0 ? '' : input[userAt].content.map((part) => part.text || '').join('');
  if (!userText.includes('marker')) return message(GREETING);
  return {
    type: 'function_call', id: 'fc_' + id, call_id: 'call_' + id, name: 'exec_command',
    arguments: JSON.stringify({
      cmd: 'echo approved > marker.txt',
      sandbox_permissions: 'require_escalated',
      justification: 'Write marker.txt?',
      login: false,
    }),
  };
}

function thinks(request) {
  const input = Array.isArray(request.input) ? request.input : [];
  const userAt = lastUserIndex(input);
  const userText = userAt < 0 ? '' : input[userAt].content.map((part) => part.text || '').join('');
  return userText.includes('[think]') && !input.slice(userAt + 1).some((item) => item.type === 'reasoning');
}

function reasoningItem(id) {
  return { type: 'reasoning', id: 'rs_' + id, summary: [{ type: 'summary_text', text: 'Weighing a greeting.' }], content: [] };
}

const server = http.createServer((req, res) => {
  let body = '';
  req.setEncoding('utf8');
  req.on('data', (chunk) => { body += chunk; });
  req.on('end', () => {
    let request;
    try { request = JSON.parse(body); } catch { request = null; }
    if (req.method !== 'POST' || !req.url.endsWith('/responses') || !request) {
      res.writeHead(404);
      res.end();
      return;
    }
    const id = ++responses;
    res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
    const send = (event) => res.write(`event: ${event.type}\ndata: ${JSON.stringify(event)}\n\n`);
    send({ type: 'response.created', response: { id: 'resp_' + id } });
    const items = thinks(request) ? [reasoningItem(id), answerItem(request, id)] : [answerItem(request, id)];
    items.forEach((item, index) => send({ type: 'response.output_item.done', output_index: index, item }));
    send({
      type: 'response.completed',
      response: {
        id: 'resp_' + id,
        usage: {
          input_tokens: 12, input_tokens_details: { cached_tokens: 0 },
          output_tokens: 6, output_tokens_details: { reasoning_tokens: 0 }, total_tokens: 18,
        },
      },
    });
    res.end();
  });
});

server.listen(0, '127.0.0.1', () => { process.stdout.write(server.address().port + '\n'); });
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
