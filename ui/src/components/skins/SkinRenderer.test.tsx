import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render } from "@testing-library/react";
import { SkinRenderer } from "./SkinRenderer";

// jsdom neither loads images nor draws: a stand-in image that "loads" when the
// test says so, and a context that records the rectangles drawn.
class FakeImage {
  static made: FakeImage[] = [];
  onload: (() => void) | null = null;
  naturalHeight = 64;
  src = "";
  constructor() {
    FakeImage.made.push(this);
  }
}

let draws: number[][];

beforeEach(() => {
  FakeImage.made = [];
  draws = [];
  vi.stubGlobal("Image", FakeImage);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
    () =>
      ({
        imageSmoothingEnabled: true,
        clearRect: () => {},
        save: () => {},
        restore: () => {},
        translate: () => {},
        scale: () => {},
        drawImage: (_i: unknown, ...rect: number[]) => void draws.push(rect.slice(0, 4)),
      }) as unknown as CanvasRenderingContext2D,
  );
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function load(image: FakeImage, height: number) {
  image.naturalHeight = height;
  act(() => image.onload?.());
}

describe("SkinRenderer", () => {
  it("draws once the image has loaded, and again from the kept image when the view turns", () => {
    const { container } = render(<SkinRenderer skinData="data:image/png;base64,AA" />);
    const canvas = container.querySelector("canvas")!;
    expect(draws).toHaveLength(0);
    expect(FakeImage.made).toHaveLength(1);
    expect(FakeImage.made[0].src).toBe("data:image/png;base64,AA");
    load(FakeImage.made[0], 64);
    expect([canvas.width, canvas.height]).toEqual([16, 32]);
    // Six parts, each with its outer layer.
    expect(draws).toHaveLength(12);
    expect(draws[0]).toEqual([8, 8, 8, 8]);

    draws = [];
    const box = container.firstElementChild as HTMLElement;
    fireEvent.mouseDown(box, { clientX: 0 });
    fireEvent.mouseMove(document, { clientX: 40 });
    fireEvent.mouseUp(document);
    expect(box.dataset.skinSide).toBe("right");
    expect(canvas.width).toBe(8);
    expect(draws).toHaveLength(8);
    expect(draws[0]).toEqual([0, 8, 8, 8]);
    expect(FakeImage.made).toHaveLength(1);
  });

  it("loads again when slim changes, drawing the slim arms", () => {
    const { container, rerender } = render(<SkinRenderer skinData="data:a" height={40} />);
    load(FakeImage.made[0], 64);
    rerender(<SkinRenderer skinData="data:a" slim height={40} />);
    expect(FakeImage.made).toHaveLength(2);
    draws = [];
    load(FakeImage.made[1], 64);
    const canvas = container.querySelector("canvas")!;
    expect(canvas.width).toBe(14);
    expect(canvas.style.width).toBe("18px");
    expect(draws).toContainEqual([44, 20, 3, 12]);
  });

  it("tells the legacy form by an image height of exactly 32", () => {
    render(<SkinRenderer skinData="data:old" />);
    load(FakeImage.made[0], 32);
    // No outer layers: one rectangle per part.
    expect(draws).toHaveLength(6);
  });

  it("ignores an image that loads after the source changed", () => {
    const { container, rerender } = render(<SkinRenderer skinData="data:first" />);
    rerender(<SkinRenderer skinData="data:second" />);
    load(FakeImage.made[0], 32);
    expect(draws).toHaveLength(0);
    load(FakeImage.made[1], 64);
    expect(draws).toHaveLength(12);
    expect(container.querySelector("canvas")!.width).toBe(16);
  });
});
