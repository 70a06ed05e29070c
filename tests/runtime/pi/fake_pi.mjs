#!/usr/bin/env node
// A stand-in for Pi in RPC mode: reads one command per line and answers
// as the scenario in argv[2] says (or FAKE_SCENARIO, when it runs as the
// Pi executable and gets Pi's own arguments). Every command it reads is echoed first as
// {"type":"fake.received","command":...}, so tests see what reached Pi.
//
// Knobs (environment):
//   FAKE_SESSION      the session id get_state reports ("sess-1")
//   FAKE_STOP_REASON  stopReason of the assistant message ("stop"; "none" leaves it out)
//   FAKE_END          how a turn ends: "settled" (agent_end + agent_settled),
//                     "settled-aborted", "idle" (agent_end only; get_state confirms)
//   FAKE_BUSY_POLLS   idle-confirmation answers that report Pi busy first (0)
//   FAKE_BUSY_DATA    JSON merged into those busy answers ({"isStreaming":true})
//   FAKE_IDLE_DATA    JSON merged into the idle answers ({})
//   FAKE_DIALOGS      JSON array of extension_ui_request objects sent after agent_start
//   FAKE_SCENARIO     the scenario, when argv[2] is one of Pi's flags
//   FAKE_CLEAR_QUEUE  "unknown": clear_queue is refused without its id, as
//                     by a Pi that has no such command
//   FAKE_REPLY_FILE   a file whose text, read at each turn's end, is the
//                     assistant's reply ("done" without it)
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";

const env = process.env;
const session = env.FAKE_SESSION ?? "sess-1";
const stopReason = env.FAKE_STOP_REASON ?? "stop";
const turnEnd = env.FAKE_END ?? "settled";
let busyPolls = Number(env.FAKE_BUSY_POLLS ?? "0");
const busyData = JSON.parse(env.FAKE_BUSY_DATA ?? '{"isStreaming":true}');
const idleData = JSON.parse(env.FAKE_IDLE_DATA ?? "{}");
const dialogs = JSON.parse(env.FAKE_DIALOGS ?? "[]");

const send = (object) => process.stdout.write(JSON.stringify(object) + "\n");
const reply = (command, success = true, data) =>
  send({ type: "response", id: command.id, command: command.type, success, ...(data === undefined ? {} : { data }) });
const idleState = () => ({
  sessionId: session,
  isStreaming: false,
  isCompacting: false,
  pendingMessageCount: 0,
  model: { provider: "fake", id: "model-1" },
  thinkingLevel: "off",
  ...idleData,
});

let started = false;  // the first get_state has been answered
let held = null;  // a command whose answer is kept back
let prompts = 0;
let steering = [];  // steering input not delivered yet
const updateQueue = (next) => {
  steering = next;
  send({ type: "queue_update", steering, followUp: [] });
};

const assistantEnd = (answer) => {
  const text = answer ?? (env.FAKE_REPLY_FILE ? readFileSync(env.FAKE_REPLY_FILE, "utf8") : "done");
  const message = { role: "assistant", content: [{ type: "text", text }] };
  if (stopReason !== "none") message.stopReason = stopReason;
  send({ type: "message_end", message });
};

const endTurn = (answer) => {
  assistantEnd(answer);
  send({ type: "agent_end" });
  if (turnEnd === "settled") send({ type: "agent_settled" });
  if (turnEnd === "settled-aborted") send({ type: "agent_settled", aborted: true });
};

const answerState = (command) => {
  if (!started) {
    started = true;
    return reply(command, true, idleState());
  }
  if (busyPolls > 0) {
    busyPolls -= 1;
    return reply(command, true, { ...idleState(), ...busyData });
  }
  reply(command, true, idleState());
};

// Each scenario overrides some command handlers of `normal`.
const normal = {
  get_state: answerState,
  prompt: (command) => {
    reply(command);
    send({ type: "agent_start" });
    endTurn();
  },
  steer: (command) => reply(command),
  clear_queue: (command) =>
    env.FAKE_CLEAR_QUEUE === "unknown"
      ? send({ type: "response", command: "clear_queue", success: false, error: "Unknown command: clear_queue" })
      : reply(command),
  abort: (command) => reply(command),
};

const startupState = (data) => (command) => (started ? answerState(command) : ((started = true), reply(command, true, data)));

const scenarios = {
  normal: {},
  // Runs until the test acts: agent_start, then nothing more.
  open: {
    prompt: (command) => {
      reply(command);
      send({ type: "agent_start" });
      for (const dialog of dialogs) send({ type: "extension_ui_request", ...dialog });
    },
  },
  // Led by the first word of each prompt's last line:
  // "hold" runs until steered or stopped, "ask ID" shows a confirm dialog
  // and ends the turn once it is answered (not cancelled), anything else
  // completes with "answer to: " and the last user message the model saw.
  // Steering input waits in a queue, as in Pi, until a turn delivers it; a
  // stop leaves it there unless clear_queue empties it, and the next prompt
  // then carries it after its own text. It announces its process id and
  // arguments first, so tests can tell a reused Pi and a resumed session.
  conversation: {
    prompt: (command) => {
      reply(command);
      send({ type: "agent_start" });
      // The instruction is the prompt's last line (the page puts the task's
      // setting before it).
      const said = command.message.trim().split("\n").at(-1);
      const [word, id] = said.split(" ");
      if (word === "hold") return;
      if (word === "ask") return send({ type: "extension_ui_request", id, method: "confirm", title: "Run it?" });
      const last = steering.at(-1) ?? said;
      if (steering.length > 0) updateQueue([]);
      endTurn(`answer to: ${last}`);
    },
    steer: (command) => {
      updateQueue([...steering, command.message]);
      reply(command);
    },
    clear_queue: (command) => {
      if (env.FAKE_CLEAR_QUEUE === "unknown") return normal.clear_queue(command);
      updateQueue([]);
      reply(command);
    },
    // A cancelled dialog leaves the turn running, as Pi's loop goes on
    // until the abort that a stop writes next.
    extension_ui_response: (command) => {
      if (!command.cancelled) endTurn();
    },
  },
  // 300 message updates, the end of the turn, and the end of the process, at once.
  "burst-exit": {
    prompt: (command) => {
      reply(command);
      send({ type: "agent_start" });
      for (let i = 0; i < 300; i++) send({ type: "message_update", index: i });
      endTurn();
      process.exit(0);
    },
  },
  // A confirm dialog arrives after the abort request, before its answer.
  "dialog-on-abort": {
    prompt: (command) => (reply(command), send({ type: "agent_start" })),
    abort: (command) => {
      send({ type: "extension_ui_request", id: "late", method: "confirm", title: "Run it?" });
      reply(command);
    },
  },
  busy: { get_state: startupState({ ...idleState(), isStreaming: true }) },
  compacting: { get_state: startupState({ ...idleState(), isCompacting: true }) },
  "no-session": { get_state: startupState({ ...idleState(), sessionId: "" }) },
  "refuse-state": { get_state: (command) => reply(command, false) },
  silent: { get_state: () => {} },
  exit: { get_state: () => process.exit(0) },
  garbage: { get_state: () => process.stdout.write("{not json\n") },
  huge: { get_state: () => process.stdout.write('"' + "x".repeat(4 * 1024 * 1024 - 2) + '"\n') },
  "exact-frame": {
    get_state: (command) => {
      process.stdout.write('"' + "x".repeat(4 * 1024 * 1024 - 3) + '"\n');
      answerState(command);
    },
  },
  "no-id": { get_state: (command) => send({ type: "response", command: "get_state", success: true }) },
  uncorrelated: { get_state: () => send({ type: "response", id: "nobody", command: "get_state", success: true }) },
  mismatch: { get_state: (command) => send({ type: "response", id: command.id, command: "prompt", success: true }) },
  // Blank lines, a number and an array between the answers.
  noise: {
    get_state: (command) => {
      process.stdout.write("\n \t\r\n7\n[1,2]\n");
      answerState(command);
    },
  },
  "refuse-prompt": { prompt: (command) => reply(command, false) },
  handled: { prompt: (command) => reply(command, true, { disposition: "handled" }) },
  "settled-first": { prompt: (command) => (reply(command), send({ type: "agent_settled" })) },
  // agent_end announcing a retry starts no idle query; the second one does.
  retry: {
    prompt: (command) => {
      reply(command);
      send({ type: "agent_start" });
      assistantEnd();
      send({ type: "agent_end", willRetry: true });
      send({ type: "agent_start" });
      assistantEnd();
      send({ type: "agent_end" });
    },
  },
  // Pi's own retries, as Pi 0.73 runs them: each failed model request ends
  // the agent run (agent_end without willRetry), then auto_retry_start
  // announces the retry, and Pi is idle until it runs the agent again.
  // FAKE_RETRIES requests fail (2) of at most FAKE_MAX_RETRIES retries (3);
  // the next one answers, or Pi gives up (auto_retry_end without success).
  retries: {
    prompt: (command) => {
      reply(command);
      const failures = Number(env.FAKE_RETRIES ?? "2");
      const maxAttempts = Number(env.FAKE_MAX_RETRIES ?? "3");
      const attempt = (n) => {
        send({ type: "agent_start" });
        if (n > failures) {
          assistantEnd(`Recovered after a retry: ${command.message.trim().split("\n").at(-1)}`);
          send({ type: "auto_retry_end", success: true, attempt: n - 1 });
          send({ type: "agent_end" });
          return;
        }
        const failed = { role: "assistant", content: [], stopReason: "error", errorMessage: "500 Internal Server Error" };
        send({ type: "message_end", message: failed });
        send({ type: "agent_end" });
        if (n > maxAttempts) {
          send({ type: "auto_retry_end", success: false, attempt: maxAttempts, finalError: "500 Internal Server Error" });
          return;
        }
        send({ type: "auto_retry_start", attempt: n, maxAttempts, delayMs: 300, errorMessage: "500 Internal Server Error" });
        setTimeout(() => attempt(n + 1), 300);
      };
      attempt(1);
    },
  },
  // The steer answer waits until the turn has settled.
  "steer-late": {
    prompt: (command) => (reply(command), send({ type: "agent_start" })),
    steer: (command) => {
      assistantEnd();
      send({ type: "agent_end" });
      held = command;
    },
    get_state: (command) => {
      answerState(command);
      if (held) {
        const steer = held;
        held = null;
        setTimeout(() => reply(steer), 50);
      }
    },
  },
  "steer-refuse": { prompt: (command) => (reply(command), send({ type: "agent_start" })), steer: (command) => reply(command, false) },
  "steer-silent": { prompt: (command) => (reply(command), send({ type: "agent_start" })), steer: () => {} },
  // The first turn settles before its prompt is answered; the answer comes
  // during the next turn and must be ignored there.
  stale: {
    prompt: (command) => {
      prompts += 1;
      if (prompts === 1) {
        held = command;
        send({ type: "agent_start" });
        return endTurn();
      }
      if (held) reply(held);
      held = null;
      normal.prompt(command);
    },
  },
};

const scenario = process.argv[2]?.startsWith("--") ? env.FAKE_SCENARIO : process.argv[2];
if (scenario === "conversation") send({ type: "fake.ready", pid: process.pid, args: process.argv.slice(2) });
const handlers = { ...normal, ...(scenarios[scenario] ?? {}) };
createInterface({ input: process.stdin, crlfDelay: Infinity }).on("line", (line) => {
  const command = JSON.parse(line);
  send({ type: "fake.received", command });
  handlers[command.type]?.(command);
});
