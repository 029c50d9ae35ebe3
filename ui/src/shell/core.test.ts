import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { invoke, listen } from "./core";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

describe("shell IPC", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(() => shell.uninstall());

  it("sends the command with its arguments and resolves with the answer", async () => {
    shell.handleRaw("get_profiles", () => [{ id: "a" }]);
    await expect(invoke("get_profiles", { x: 1 })).resolves.toEqual([{ id: "a" }]);
    expect(shell.calls).toEqual([{ cmd: "get_profiles", args: { x: 1 } }]);
  });

  it("rejects with the error text unchanged", async () => {
    shell.handleRaw("launch_game", () => {
      throw new Error("Profile not found");
    });
    await expect(invoke("launch_game")).rejects.toBe("Profile not found");
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("sends texts with lone surrogates, which the back end cannot read, with U+FFFD in their place", async () => {
    shell.handleRaw("save_instance_resources", () => null);
    const resources = [{ title: "Broken \uD83D title", nested: { list: ["\uDE00", "\uD83D\uDE00"] } }];
    await expect(invoke("save_instance_resources", { profileId: "p", resources })).resolves.toBeNull();
    expect(shell.calls[0].args).toEqual({
      profileId: "p",
      resources: [{ title: "Broken \uFFFD title", nested: { list: ["\uFFFD", "\uD83D\uDE00"] } }],
    });
  });

  it("matches answers to calls when they arrive out of order", async () => {
    let release: (v: string) => void = () => {};
    shell.handleRaw("slow", () => new Promise<string>((r) => (release = r)));
    shell.handleRaw("fast", () => "fast");
    const slow = invoke("slow");
    await expect(invoke("fast")).resolves.toBe("fast");
    release("slow");
    await expect(slow).resolves.toBe("slow");
  });

  it("delivers events in order until the subscription ends", async () => {
    const seen: unknown[] = [];
    const stop = await listen<number>("launch:progress", (e) => seen.push(e.payload));
    shell.emitRaw("launch:progress", 1);
    shell.emitRaw("other", 9);
    shell.emitRaw("launch:progress", 2);
    stop();
    shell.emitRaw("launch:progress", 3);
    expect(seen).toEqual([1, 2]);
  });
});
