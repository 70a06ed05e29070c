// What classifying one member's output stream remembers between its lines: the
// content blocks of the Claude Code message being streamed, by index, and the
// name of every tool use seen, by id.

export interface StreamBlock {
  readonly type: string;
  readonly name: string;
}

export interface TraceStreamState {
  readonly blocks: Map<number, StreamBlock>;
  readonly tools: Map<string, string>;
}

export function new_stream_state(): TraceStreamState {
  return { blocks: new Map(), tools: new Map() };
}
