// A stand-in model endpoint on loopback for the Pi peer tests: an
// OpenAI-style chat completions server that streams one short answer.
// It prints its port on the first line of its output and ends when its
// standard input closes.
//
// The answer names how many user messages the request carried and repeats
// the last one, so a test can tell a continued conversation from a new one.
// A last user message that says "slowly" is answered one word every 200 ms,
// so a test can stop the turn while the model call runs; one that says
// "use bash" is answered with a call of the bash tool, and the tool's result
// with a short answer. One that says "fail twice" is answered HTTP 500 the
// first two times it is asked, then "Recovered after a retry: " and itself.
import http from "node:http";

const failures = new Map();  // a question that fails: how often it has so far

const textOf = (content) =>
  typeof content === "string" ? content : (content ?? []).map((part) => part.text ?? "").join("");

const server = http.createServer((request, response) => {
  let body = "";
  request.on("data", (chunk) => (body += chunk));
  request.on("end", () => {
    if (request.method !== "POST" || !request.url.endsWith("/chat/completions")) {
      response.writeHead(404).end();
      return;
    }
    const messages = JSON.parse(body).messages ?? [];
    const users = messages.filter((message) => message.role === "user");
    const question = textOf(users.at(-1)?.content);
    if (question.includes("fail twice") && (failures.get(question) ?? 0) < 2) {
      failures.set(question, (failures.get(question) ?? 0) + 1);
      response.writeHead(500, { "content-type": "application/json" });
      response.end(JSON.stringify({ error: { message: "Stand-in internal error", type: "server_error" } }));
      return;
    }
    const chunk = (delta, finish_reason = null) =>
      `data: ${JSON.stringify({
        id: "stand-in",
        object: "chat.completion.chunk",
        created: 0,
        model: "echo-1",
        choices: [{ index: 0, delta, finish_reason }],
      })}\n\n`;
    response.writeHead(200, { "content-type": "text/event-stream" });
    if (messages.at(-1)?.role === "tool") {
      response.write(chunk({ role: "assistant", content: "Stand-in saw the tool's result" }));
      response.write(chunk({}, "stop"));
      response.end("data: [DONE]\n\n");
      return;
    }
    if (question.includes("use bash")) {
      const call = { index: 0, id: "call-1", type: "function", function: { name: "bash", arguments: "" } };
      response.write(chunk({ role: "assistant", tool_calls: [call] }));
      response.write(chunk({ tool_calls: [{ index: 0, function: { arguments: '{"command":"echo stand-in"}' } }] }));
      response.write(chunk({}, "tool_calls"));
      response.end("data: [DONE]\n\n");
      return;
    }
    const answer = question.includes("fail twice")
      ? `Recovered after a retry: ${question}`
      : `Stand-in answer ${users.length}: ${question}`;
    if (question.includes("slowly")) {
      const words = answer.split(" ").concat(Array(300).fill("and"));
      response.write(chunk({ role: "assistant", content: words.shift() }));
      const timer = setInterval(() => {
        if (words.length > 0) return void response.write(chunk({ content: " " + words.shift() }));
        clearInterval(timer);
        response.write(chunk({}, "stop"));
        response.end("data: [DONE]\n\n");
      }, 200);
      response.on("close", () => clearInterval(timer));
      return;
    }
    const middle = Math.floor(answer.length / 2);
    response.write(chunk({ role: "assistant", content: answer.slice(0, middle) }));
    response.write(chunk({ content: answer.slice(middle) }));
    response.write(chunk({}, "stop"));
    response.end("data: [DONE]\n\n");
  });
});

server.listen(0, "127.0.0.1", () => console.log(server.address().port));
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
