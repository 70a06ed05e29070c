// A change to the workspace, and the store's way of making one.
import type { WorkspaceSnapshot } from "./snapshot";

export type Transform = (snapshot: WorkspaceSnapshot) => WorkspaceSnapshot;
// The store's `update`: applies the transform at once, settles once saved.
export type Update = (transform: Transform) => Promise<void>;
