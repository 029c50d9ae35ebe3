import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { RUNNING_CLEAR_MS, useLaunchStore } from "./useLaunchStore";
import { deferred, settle } from "../test/testRecords";
import type { UnlistenFn } from "../lib/api";

let shell: FakeShell;
let held: UnlistenFn[] = [];

beforeEach(async () => {
  shell = installFakeShell();
  useLaunchStore.getState().reset();
  useLaunchStore.setState({ runningGames: [] });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  held.push(await useLaunchStore.getState().setupListeners());
});
afterEach(() => {
  held.forEach((release) => release());
  held = [];
  useLaunchStore.getState().reset();
  shell.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const state = () => useLaunchStore.getState();
const progress = (stage: string, value: number, message = stage) =>
  shell.emit("launch:progress", stage === "running" ? { stage, message, progress: value, pid: 42 } : { stage, message, progress: value });

describe("useLaunchStore", () => {
  it("launchGame marks the launch, clears the old progress and error, and sends the profile id", async () => {
    useLaunchStore.setState({ error: "old", progress: { stage: "java", message: "m", progress: 0.85 } });
    const answer = deferred<null>();
    shell.handle("launch_game", () => answer.promise);
    const done = state().launchGame("p1");
    expect(state()).toMatchObject({ isLaunching: true, progress: null, error: null });
    answer.resolve(null);
    await done;
    expect(shell.callsOf("launch_game")[0].args).toEqual({ profileId: "p1" });
    // Success alone does not end the launch: the events do.
    expect(state().isLaunching).toBe(true);
  });

  it("a failed launch command stores its text and ends the launch; it never rejects", async () => {
    shell.handle("launch_game", () => {
      throw new Error("No active account");
    });
    await expect(state().launchGame("p1")).resolves.toBeUndefined();
    expect(state()).toMatchObject({ isLaunching: false, error: "No active account" });
  });

  it("follows progress records in arrival order, out-of-order counts included", async () => {
    shell.handle("launch_game", () => new Promise(() => {}));
    void state().launchGame("p1");
    progress("libraries", 0.35, "Libraries: 8/40");
    progress("libraries", 0.34, "Libraries: 7/40");
    await settle();
    expect(state().progress).toEqual({ stage: "libraries", message: "Libraries: 7/40", progress: 0.34 });
    expect(state().isLaunching).toBe(true);
  });

  it("ends the launch 2000 ms after the last 'running', keeping the last progress", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    shell.handle("launch_game", () => null);
    await state().launchGame("p1");
    progress("running", 1);
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(1500);
    progress("running", 1);
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(1000);
    // One timer: the repeated "running" restarted it.
    expect(state().isLaunching).toBe(true);
    await vi.advanceTimersByTimeAsync(RUNNING_CLEAR_MS);
    expect(state().isLaunching).toBe(false);
    expect(state().progress).toMatchObject({ stage: "running", pid: 42 });
  });

  it("keeps the process id of every game it started until that game's end, whatever else happens", async () => {
    shell.handle("launch_game", () => null);
    const run = (pid?: number) =>
      shell.emit("launch:progress", { stage: "running", message: "Minecraft is running!", progress: 1, ...(pid === undefined ? {} : { pid }) });
    await state().launchGame("p1");
    run(42);
    run(42);
    await state().launchGame("p2");
    run(43);
    run();
    await settle();
    expect(state().runningGames).toEqual([42, 43, 0]);
    // Dismissing an error, a crash text and an unknown end leave them counted.
    state().reset();
    shell.emit("launch:error", "Minecraft crashed with exit code: 1");
    shell.emit("launch:exit", { pid: 7 });
    await settle();
    expect(state().runningGames).toEqual([42, 43, 0]);
    shell.emit("launch:exit", { pid: 42 });
    shell.emitRaw("launch:exit", {});
    await settle();
    expect(state().runningGames).toEqual([43]);
  });

  it("a new launch and reset cancel the pending 'running' clear", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    shell.handle("launch_game", () => new Promise(() => {}));
    void state().launchGame("p1");
    progress("running", 1);
    await vi.advanceTimersByTimeAsync(1000);
    void state().launchGame("p2");
    await vi.advanceTimersByTimeAsync(RUNNING_CLEAR_MS * 2);
    expect(state().isLaunching).toBe(true);

    progress("running", 1);
    await vi.advanceTimersByTimeAsync(0);
    state().reset();
    void state().launchGame("p3");
    await vi.advanceTimersByTimeAsync(RUNNING_CLEAR_MS * 2);
    expect(state().isLaunching).toBe(true);
  });

  it.each([
    ["a crash text", "Minecraft crashed (exit status: 1): boom"],
    ["an empty text", ""],
  ])("'launch:error' with %s stores it and ends the launch", async (_name, text) => {
    shell.handle("launch_game", () => new Promise(() => {}));
    void state().launchGame("p1");
    shell.emit("launch:error", text);
    await settle();
    expect(state()).toMatchObject({ isLaunching: false, error: text });
  });

  it("a progress record after an error leaves the launch ended; repeated errors keep the last", async () => {
    shell.handle("launch_game", () => new Promise(() => {}));
    void state().launchGame("p1");
    shell.emit("launch:error", "first");
    shell.emit("launch:error", "second");
    progress("mods", 0.9);
    await settle();
    expect(state()).toMatchObject({ isLaunching: false, error: "second" });
  });

  it("reset clears flag, progress and error without a command", () => {
    useLaunchStore.setState({ isLaunching: true, error: "e", progress: { stage: "java", message: "m", progress: 1 } });
    state().reset();
    expect(state()).toMatchObject({ isLaunching: false, progress: null, error: null });
    expect(shell.calls).toHaveLength(0);
  });

  it("handles each event once however many holders share the subscription", async () => {
    const spy = vi.spyOn(console, "error");
    const second = await state().setupListeners();
    shell.emit("launch:error", "once");
    await settle();
    expect(spy.mock.calls.filter((call) => call[0] === "[Launch] MC Error:")).toHaveLength(1);
    second();
    second();
    // The first holder still listens after the second let go (even twice).
    shell.emit("launch:error", "still");
    await settle();
    expect(state().error).toBe("still");
  });

  it("the last holder letting go ends the subscription", async () => {
    held.forEach((release) => release());
    held = [];
    await settle();
    shell.emit("launch:error", "unheard");
    await settle();
    expect(state().error).toBeNull();
    // A new holder subscribes again.
    held.push(await state().setupListeners());
    shell.emit("launch:error", "heard");
    await settle();
    expect(state().error).toBe("heard");
  });
});
