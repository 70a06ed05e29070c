#!/usr/bin/env node
// A scripted stand-in for a Codex app server, speaking its line protocol on
// standard input and output.
//
// FAKE_CODEX_SCRIPT (JSON) says how it reacts:
//   thread   the result of thread/start and thread/resume (a default that
//            confirms full access is used when absent)
//   on       { "<method>": [action, ...] } replaces the default reaction to
//            a request of that method; "response" reacts to the client's
//            answers to our own requests (approvals), "initialized" to that
//            notification.
//   turns    [ { "on": {...} }, ... ]: reactions for the nth turn (from its
//            turn/start on) that take precedence over "on"
// An action is a message to send, in which the strings "$id", "$turn" and
// "$thread" stand for the request's id, the current turn and the thread;
// or one of {"raw": text} (bytes as given), {"bigLine": n} (an ignored
// notification of exactly n bytes, line feed included), {"sleepMs": n},
// {"exit": code} (end the output and exit).
// FAKE_CODEX_LOG names a file that receives every line the client wrote.
'use strict';
const fs = require('fs');
const readline = require('readline');

const script = JSON.parse(process.env.FAKE_CODEX_SCRIPT || '{}');
const logPath = process.env.FAKE_CODEX_LOG;
const threadId = 'thr-1';
let turnCount = 0;
let currentTurn = null;

const defaultThread = {
  thread: { id: threadId },
  approvalPolicy: 'never',
  sandbox: { type: 'dangerFullAccess' },
  model: 'gpt-fake',
  modelProvider: 'fake',
  reasoningEffort: null,
};

function reply(result) { return { id: '$id', result }; }

const defaults = {
  initialize: [reply({ userAgent: 'fake-app-server' })],
  'thread/start': [reply(script.thread || defaultThread)],
  'thread/resume': [reply(script.thread || defaultThread)],
  'turn/start': [
    reply({ turn: { id: '$turn', status: 'inProgress', items: [] } }),
    { method: 'turn/started', params: { threadId: '$thread', turn: { id: '$turn', status: 'inProgress', items: [] } } },
  ],
  'turn/steer': [reply({ turnId: '$turn' })],
  'turn/interrupt': [
    reply({}),
    { method: 'turn/completed', params: { threadId: '$thread', turn: { id: '$turn', status: 'interrupted', items: [] } } },
  ],
};

function substitute(value, id) {
  if (value === '$id') return id;
  if (value === '$turn') return currentTurn;
  if (value === '$thread') return threadId;
  if (Array.isArray(value)) return value.map((entry) => substitute(entry, id));
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, entry] of Object.entries(value)) out[key] = substitute(entry, id);
    return out;
  }
  return value;
}

// The client may stop reading at any time (a failed connection closes its
// end); what the peer still writes is then lost, but it keeps logging input.
process.stdout.on('error', () => {});

// Actions run one after another, also across messages.
let queue = Promise.resolve();
function write(text) {
  return new Promise((resolve) => { process.stdout.write(text, resolve); });
}

async function perform(action, id) {
  if (action.sleepMs !== undefined) return new Promise((resolve) => setTimeout(resolve, action.sleepMs));
  if (action.raw !== undefined) return write(action.raw);
  if (action.bigLine !== undefined) {
    const frame = '{"method":"fake/padding","params":{"pad":""}}';
    return write(frame.replace('""', '"' + 'a'.repeat(action.bigLine - frame.length - 1) + '"') + '\n');
  }
  if (action.exit !== undefined) {
    await new Promise((resolve) => process.stdout.end(resolve));
    process.exit(action.exit);
  }
  return write(JSON.stringify(substitute(action, id)) + '\n');
}

const input = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
input.on('line', (line) => {
  if (logPath) fs.appendFileSync(logPath, line + '\n');
  let message;
  try { message = JSON.parse(line); } catch { return; }
  const method = typeof message.method === 'string' ? message.method : 'response';
  if (method === 'turn/start') currentTurn = 'turn-' + ++turnCount;
  const turnScript = (script.turns && script.turns[turnCount - 1]) || {};
  const actions = (turnScript.on && turnScript.on[method]) || (script.on && script.on[method]) || defaults[method] || [];
  for (const action of actions) queue = queue.then(() => perform(action, message.id));
});
input.on('close', () => { queue.then(() => process.exit(0)); });
