// The one background load of the page, shared by the layer that shows it and
// the settings section that reports on it.
import { createContext, useContext } from "react";
import type { BackgroundState } from "./use_background";

const NO_BACKGROUND: BackgroundState = { src: null, loading: false, error: null, retry: () => undefined };

export const BackgroundContext = createContext<BackgroundState>(NO_BACKGROUND);

export function use_background_state(): BackgroundState {
  return useContext(BackgroundContext);
}
