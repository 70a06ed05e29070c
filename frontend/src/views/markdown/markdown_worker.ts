// Parses Markdown blocks away from the page's thread: one request at a time,
// answered with the HTML tree or with the failure's message.
import { markdown_to_hast, type HastOptions, type HastRoot } from "../../markdown/to_hast";

export interface ParseRequest {
  readonly id: number;
  readonly source: string;
  readonly options: HastOptions;
}

export type ParseAnswer =
  | { readonly id: number; readonly tree: HastRoot }
  | { readonly id: number; readonly failure: string }
  // Sent once, when the parser has loaded.
  | { readonly ready: true };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<ParseRequest>) => void) | null;
  postMessage(answer: ParseAnswer): void;
};

scope.onmessage = ({ data: { id, source, options } }) => {
  try {
    scope.postMessage({ id, tree: markdown_to_hast(source, options) });
  } catch (error) {
    scope.postMessage({ id, failure: String(error) });
  }
};

scope.postMessage({ ready: true });
