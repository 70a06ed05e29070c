// A Pi extension for the peer tests: every tool call waits for the person's
// confirmation, which Pi asks over RPC as an extension dialog.
export default function (pi: any) {
  pi.on("tool_call", async (event: any, ctx: any) => {
    const allowed = await ctx.ui.confirm("Run a tool?", `Pi wants to run ${event.toolName}`);
    if (!allowed) return { block: true, reason: "Not confirmed" };
  });
}
