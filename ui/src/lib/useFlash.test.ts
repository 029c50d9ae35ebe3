import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useFlash } from "./useFlash";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("useFlash", () => {
  it("shows the mark for exactly the given time", () => {
    const { result } = renderHook(() => useFlash(2000));
    expect(result.current[0]).toBe(false);
    act(() => result.current[1]());
    expect(result.current[0]).toBe(true);
    advance(1999);
    expect(result.current[0]).toBe(true);
    advance(1);
    expect(result.current[0]).toBe(false);
  });

  it.each([
    ["counts the time from the second flash", true, 1800],
    ["keeps the end the first flash set (extend: false)", false, 1000],
  ])("a second flash while shown %s", (_name, extend, endsAt) => {
    const { result } = renderHook(() => useFlash(1000, { extend }));
    act(() => result.current[1]());
    advance(800);
    act(() => result.current[1]());
    advance(endsAt - 800 - 1);
    expect(result.current[0]).toBe(true);
    advance(1);
    expect(result.current[0]).toBe(false);
    // A flash after the run has ended starts a new one.
    act(() => result.current[1]());
    advance(999);
    expect(result.current[0]).toBe(true);
  });

  it("hide takes the mark away at once and its timer with it", () => {
    const { result } = renderHook(() => useFlash(1000));
    act(() => result.current[1]());
    act(() => result.current[2]());
    expect(result.current[0]).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("leaves no timer behind when the component goes", () => {
    const { result, unmount } = renderHook(() => useFlash(1000));
    act(() => result.current[1]());
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
