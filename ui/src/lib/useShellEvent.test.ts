import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { settle } from "../test/testRecords";
import { useShellEvent } from "./useShellEvent";

let shell: FakeShell;
beforeEach(() => (shell = installFakeShell()));
afterEach(() => shell.uninstall());

const emit = async (payload: string) => {
  await act(async () => {
    shell.emit("auth-progress", payload);
    await settle();
  });
};

describe("useShellEvent", () => {
  it("hands each payload of its own event to the handler, other events not", async () => {
    const seen: string[] = [];
    renderHook(() => useShellEvent("auth-progress", (stage) => seen.push(stage)));
    await act(settle);
    await emit("one");
    shell.emit("launch:error", "crash");
    await emit("two");
    expect(seen).toEqual(["one", "two"]);
  });

  it("calls the latest handler without subscribing twice", async () => {
    const seen: string[] = [];
    const { rerender } = renderHook(({ tag }) => useShellEvent("auth-progress", (stage) => seen.push(`${tag}:${stage}`)), {
      initialProps: { tag: "a" },
    });
    await act(settle);
    rerender({ tag: "b" });
    await act(settle);
    await emit("x");
    expect(seen).toEqual(["b:x"]);
  });

  it.each([
    ["after the subscription is ready", true],
    ["while the subscription is still being set up", false],
  ])("delivers nothing once the component has gone (%s)", async (_when, waitFirst) => {
    const seen: string[] = [];
    const { unmount } = renderHook(() => useShellEvent("auth-progress", (stage) => seen.push(stage)));
    if (waitFirst) await act(settle);
    unmount();
    await act(settle);
    await emit("late");
    expect(seen).toEqual([]);
  });
});
