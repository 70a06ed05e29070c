// A stand-in model endpoint on loopback for the Pi peer tests: an
// OpenAI-style chat completions server that streams one short answer.
// It prints its port on the first line of its output and ends when its
// standard input closes.
//
// The answer names how many user messages the request carried and repeats
// the last one, so a test can tell a continued conversation from a new one.
import http from "node:http";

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
    const users = (JSON.parse(body).messages ?? []).filter((message) => message.role === "user");
    const answer = `Stand-in answer ${users.length}: ${textOf(users.at(-1)?.content)}`;
    const chunk = (delta, finish_reason = null) =>
      `data: ${JSON.stringify({
        id: "stand-in",
        object: "chat.completion.chunk",
        created: 0,
        model: "echo-1",
        choices: [{ index: 0, delta, finish_reason }],
      })}\n\n`;
    response.writeHead(200, { "content-type": "text/event-stream" });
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
