import { act, fireEvent, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useDocumentDrag } from "./useDocumentDrag";

const move = (x: number) => fireEvent.mouseMove(document, { clientX: x });

describe("useDocumentDrag", () => {
  it("follows moves anywhere on the document until the button is released", () => {
    const { result } = renderHook(() => useDocumentDrag());
    const seen: number[] = [];
    act(() => result.current((event) => seen.push(event.clientX)));
    move(10);
    move(20);
    fireEvent.mouseUp(document);
    move(30);
    expect(seen).toEqual([10, 20]);
  });

  it("a new drag ends the one under way", () => {
    const { result } = renderHook(() => useDocumentDrag());
    const first = vi.fn();
    const second = vi.fn();
    act(() => result.current(first));
    act(() => result.current(second));
    move(5);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("a drag under way when the component goes stops listening", () => {
    const { result, unmount } = renderHook(() => useDocumentDrag());
    const onMove = vi.fn();
    const removed = vi.spyOn(document, "removeEventListener");
    act(() => result.current(onMove));
    unmount();
    move(5);
    expect(onMove).not.toHaveBeenCalled();
    expect(removed.mock.calls.map(([type]) => type).sort()).toEqual(["mousemove", "mouseup"]);
    removed.mockRestore();
  });
});
