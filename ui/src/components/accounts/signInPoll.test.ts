import { deferred } from "../../test/testRecords";
import type { MsTokenResponse } from "../../lib/types";
import { POLL_INTERVAL_MS, startSignInPoll, type SignInPollHooks } from "./signInPoll";

const TOKENS: MsTokenResponse = { access_token: "at", refresh_token: "rt", token_type: "bearer", expires_in: 3600 };

/** Hooks whose poll answers are scripted one by one; records starts, ends and the most polls in flight. */
function scriptedHooks() {
  const answers: ReturnType<typeof deferred<MsTokenResponse | null>>[] = [];
  const log = { starts: [] as number[], inFlight: 0, maxInFlight: 0 };
  const hooks = {
    poll: vi.fn(() => {
      log.starts.push(Date.now());
      log.inFlight++;
      log.maxInFlight = Math.max(log.maxInFlight, log.inFlight);
      const answer = deferred<MsTokenResponse | null>();
      answers.push(answer);
      return answer.promise.finally(() => log.inFlight--);
    }),
    complete: vi.fn(() => Promise.resolve()),
    onPollError: vi.fn(),
    onCompleteError: vi.fn(),
  } satisfies SignInPollHooks;
  return { hooks, answers, log };
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("poll timing", () => {
  it("polls first 5,000 ms after the start, then every 5,000 ms while the user has not signed in", async () => {
    const { hooks, answers, log } = scriptedHooks();
    const stop = startSignInPoll(hooks);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1);
    expect(hooks.poll).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    answers[0].resolve(null);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    answers[1].resolve(null);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(log.starts).toEqual([5000, 10000, 15000]);
    stop();
  });

  it("a slow answer delays the next poll to the first tick after it, never two in flight", async () => {
    const { hooks, answers, log } = scriptedHooks();
    const stop = startSignInPoll(hooks);
    await vi.advanceTimersByTimeAsync(5000); // poll 1 starts
    await vi.advanceTimersByTimeAsync(12000); // ticks at 10,000 and 15,000 find it in flight
    expect(hooks.poll).toHaveBeenCalledTimes(1);
    answers[0].resolve(null); // ends at 17,000
    await vi.advanceTimersByTimeAsync(2999);
    expect(hooks.poll).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1); // tick at 20,000
    expect(log.starts).toEqual([5000, 20000]);
    expect(log.maxInFlight).toBe(1);
    stop();
  });

  it("stop ends polling, and a poll still under way then reaches no hook", async () => {
    for (const outcome of ["tokens", "error"] as const) {
      const { hooks, answers } = scriptedHooks();
      const stop = startSignInPoll(hooks);
      await vi.advanceTimersByTimeAsync(5000);
      stop();
      if (outcome === "tokens") answers[0].resolve(TOKENS);
      else answers[0].reject("Login expired. Please try again.");
      await vi.advanceTimersByTimeAsync(20000);
      expect(hooks.poll).toHaveBeenCalledTimes(1);
      expect(hooks.complete).not.toHaveBeenCalled();
      expect(hooks.onPollError).not.toHaveBeenCalled();
    }
  });
});

describe("answers", () => {
  it("the token stops the timer and completes once, also when the completion is slow", async () => {
    const { hooks, answers } = scriptedHooks();
    const completion = deferred<void>();
    hooks.complete.mockImplementation(() => completion.promise);
    startSignInPoll(hooks);
    await vi.advanceTimersByTimeAsync(5000);
    answers[0].resolve(TOKENS);
    await vi.advanceTimersByTimeAsync(30000);
    expect(hooks.complete).toHaveBeenCalledTimes(1);
    expect(hooks.complete).toHaveBeenCalledWith(TOKENS);
    expect(hooks.poll).toHaveBeenCalledTimes(1);
    completion.resolve();
    await vi.advanceTimersByTimeAsync(10000);
    expect(hooks.poll).toHaveBeenCalledTimes(1);
    expect(hooks.onCompleteError).not.toHaveBeenCalled();
  });

  it("a failed completion reports its text", async () => {
    const { hooks, answers } = scriptedHooks();
    hooks.complete.mockImplementation(() =>
      Promise.reject("This Microsoft account does not own Minecraft. Please purchase the game first."),
    );
    startSignInPoll(hooks);
    await vi.advanceTimersByTimeAsync(5000);
    answers[0].resolve(TOKENS);
    await vi.advanceTimersByTimeAsync(0);
    expect(hooks.onCompleteError).toHaveBeenCalledWith(
      "This Microsoft account does not own Minecraft. Please purchase the game first.",
    );
  });

  it.each([
    ["Login expired. Please try again.", true],
    ["Auth error: access_denied - Some(\"denied\")", true],
    ["Auth error: invalid_grant - Some(\"The code has already been used\")", false],
  ])("a poll failure %j stops polling (shown: %s)", async (text, shown) => {
    const { hooks, answers } = scriptedHooks();
    startSignInPoll(hooks);
    await vi.advanceTimersByTimeAsync(5000);
    answers[0].reject(text);
    await vi.advanceTimersByTimeAsync(20000);
    expect(hooks.onPollError).toHaveBeenCalledExactlyOnceWith(text, shown);
    expect(hooks.poll).toHaveBeenCalledTimes(1);
  });
});
