// Onboarding changes over a workspace update: the discovery rules' ports
// bound to the page's clock, ids and language, with the one busy flag that
// serialises the changes.

import { complete_onboarding, type OnboardingRequest } from "../discovery/onboarding";
import { active_language, failure_message } from "../i18n/language";
import type { Update, WorkspaceSnapshot } from "../state";
import { new_id } from "../state/ids";

export interface OnboardingOperations {
  // True once stored; see complete_onboarding.
  readonly complete: (request: OnboardingRequest) => Promise<boolean>;
  readonly busy: () => boolean;
  readonly subscribe: (listener: () => void) => () => void;
}

// `snapshot` reads the workspace now (null before it is loaded).
export function onboarding_operations(update: Update, snapshot: () => WorkspaceSnapshot | null): OnboardingOperations {
  let busy = false;
  const listeners = new Set<() => void>();
  const ports = {
    update,
    snapshot,
    busy: () => busy,
    set_busy: (value: boolean) => {
      busy = value;
      for (const listener of listeners) listener();
    },
    now: () => new Date(),
    new_id,
    language: active_language,
    failure_message: (error: unknown) => failure_message(error),
  };
  return {
    complete: (request) => complete_onboarding(ports, request),
    busy: () => busy,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
