// The sign-in's poll loop: one poll every 5,000 ms, never two at once, and
// the completion run once, when the token arrives.
import { errorText } from "../../lib/api";
import type { MsTokenResponse } from "../../lib/types";

export const POLL_INTERVAL_MS = 5000;

/** A poll failure with this text comes from a code that was already redeemed; it is not shown. */
export const ALREADY_USED = "already been used";

export interface SignInPollHooks {
  /** One poll: the token record once the user has signed in, else null. */
  poll: () => Promise<MsTokenResponse | null>;
  /** Finishes the sign-in with the token record. */
  complete: (tokens: MsTokenResponse) => Promise<unknown>;
  /** A poll failed: polling has stopped; `shown` is false for a text that is not to be shown. */
  onPollError: (text: string, shown: boolean) => void;
  /** The completion failed. */
  onCompleteError: (text: string) => void;
}

/**
 * Starts polling; the answer stops it. A tick that comes while a poll or the
 * completion is in flight does nothing, so a slow answer delays the next poll
 * to the first tick after it. Once stopped, no hook is called for a poll still
 * under way; a completion already begun still reports its failure.
 */
export function startSignInPoll(hooks: SignInPollHooks): () => void {
  let busy = false;
  let stopped = false;
  const timer = setInterval(() => {
    if (busy || stopped) return;
    busy = true;
    void tick().finally(() => {
      busy = false;
    });
  }, POLL_INTERVAL_MS);

  const stop = () => {
    stopped = true;
    clearInterval(timer);
  };

  const tick = async () => {
    let tokens: MsTokenResponse | null;
    try {
      tokens = await hooks.poll();
    } catch (error) {
      if (stopped) return;
      stop();
      const text = errorText(error);
      hooks.onPollError(text, !text.includes(ALREADY_USED));
      return;
    }
    if (stopped || tokens === null) return;
    stop();
    try {
      await hooks.complete(tokens);
    } catch (error) {
      hooks.onCompleteError(errorText(error));
    }
  };

  return stop;
}
