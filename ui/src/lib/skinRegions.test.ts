import { describe, expect, it } from "vitest";
import {
  SIDES,
  canvasWidth,
  displayWidth,
  placeParts,
  renderSide,
  skinName,
  viewAfterDrag,
  type SkinCanvasContext,
  type SkinSide,
} from "./skinRegions";

// One row per drawn part, in drawing order: part, base, overlay (null = none), mirrored, dx, dy.
type Row = [string, number[], number[] | null, boolean, number, number];

const classic: Record<SkinSide, Row[]> = {
  front: [
    ["head", [8, 8, 8, 8], [40, 8, 8, 8], false, 4, 0],
    ["body", [20, 20, 8, 12], [20, 36, 8, 12], false, 4, 8],
    ["rightArm", [44, 20, 4, 12], [44, 36, 4, 12], false, 0, 8],
    ["leftArm", [36, 52, 4, 12], [52, 52, 4, 12], false, 12, 8],
    ["rightLeg", [4, 20, 4, 12], [4, 36, 4, 12], false, 4, 20],
    ["leftLeg", [20, 52, 4, 12], [4, 52, 4, 12], false, 8, 20],
  ],
  right: [
    ["head", [0, 8, 8, 8], [32, 8, 8, 8], false, 0, 0],
    ["body", [16, 20, 4, 12], [16, 36, 4, 12], false, 2, 8],
    ["rightArm", [40, 20, 4, 12], [40, 36, 4, 12], false, 2, 8],
    ["rightLeg", [0, 20, 4, 12], [0, 36, 4, 12], false, 2, 20],
  ],
  back: [
    ["head", [24, 8, 8, 8], [56, 8, 8, 8], false, 4, 0],
    ["body", [32, 20, 8, 12], [32, 36, 8, 12], false, 4, 8],
    ["rightArm", [52, 20, 4, 12], [52, 36, 4, 12], false, 0, 8],
    ["leftArm", [44, 52, 4, 12], [60, 52, 4, 12], false, 12, 8],
    ["rightLeg", [12, 20, 4, 12], [12, 36, 4, 12], false, 4, 20],
    ["leftLeg", [28, 52, 4, 12], [12, 52, 4, 12], false, 8, 20],
  ],
  left: [
    ["head", [16, 8, 8, 8], [48, 8, 8, 8], false, 0, 0],
    ["body", [28, 20, 4, 12], [28, 36, 4, 12], false, 2, 8],
    ["leftArm", [40, 52, 4, 12], [56, 52, 4, 12], false, 2, 8],
    ["leftLeg", [24, 52, 4, 12], [8, 52, 4, 12], false, 2, 20],
  ],
};

const slim: Record<SkinSide, Row[]> = {
  front: [
    ["head", [8, 8, 8, 8], [40, 8, 8, 8], false, 3, 0],
    ["body", [20, 20, 8, 12], [20, 36, 8, 12], false, 3, 8],
    ["rightArm", [44, 20, 3, 12], [44, 36, 3, 12], false, 0, 8],
    ["leftArm", [36, 52, 3, 12], [52, 52, 3, 12], false, 11, 8],
    ["rightLeg", [4, 20, 4, 12], [4, 36, 4, 12], false, 3, 20],
    ["leftLeg", [20, 52, 4, 12], [4, 52, 4, 12], false, 7, 20],
  ],
  right: classic.right,
  back: [
    ["head", [24, 8, 8, 8], [56, 8, 8, 8], false, 3, 0],
    ["body", [32, 20, 8, 12], [32, 36, 8, 12], false, 3, 8],
    ["rightArm", [51, 20, 3, 12], [51, 36, 3, 12], false, 0, 8],
    ["leftArm", [43, 52, 3, 12], [59, 52, 3, 12], false, 11, 8],
    ["rightLeg", [12, 20, 4, 12], [12, 36, 4, 12], false, 3, 20],
    ["leftLeg", [28, 52, 4, 12], [12, 52, 4, 12], false, 7, 20],
  ],
  // The side views take 4-pixel-wide arm sides in both models; only the
  // left arm's texture column moves with the arm width.
  left: [
    ["head", [16, 8, 8, 8], [48, 8, 8, 8], false, 0, 0],
    ["body", [28, 20, 4, 12], [28, 36, 4, 12], false, 2, 8],
    ["leftArm", [39, 52, 4, 12], [55, 52, 4, 12], false, 2, 8],
    ["leftLeg", [24, 52, 4, 12], [8, 52, 4, 12], false, 2, 20],
  ],
};

const legacyClassic: Record<SkinSide, Row[]> = {
  front: [
    ["head", [8, 8, 8, 8], null, false, 4, 0],
    ["body", [20, 20, 8, 12], null, false, 4, 8],
    ["rightArm", [44, 20, 4, 12], null, false, 0, 8],
    ["leftArm", [44, 20, 4, 12], null, true, 12, 8],
    ["rightLeg", [4, 20, 4, 12], null, false, 4, 20],
    ["leftLeg", [4, 20, 4, 12], null, true, 8, 20],
  ],
  right: [
    ["head", [0, 8, 8, 8], null, false, 0, 0],
    ["body", [16, 20, 4, 12], null, false, 2, 8],
    ["rightArm", [40, 20, 4, 12], null, false, 2, 8],
    ["rightLeg", [0, 20, 4, 12], null, false, 2, 20],
  ],
  back: [
    ["head", [24, 8, 8, 8], null, false, 4, 0],
    ["body", [32, 20, 8, 12], null, false, 4, 8],
    ["rightArm", [52, 20, 4, 12], null, false, 0, 8],
    ["leftArm", [52, 20, 4, 12], null, true, 12, 8],
    ["rightLeg", [12, 20, 4, 12], null, false, 4, 20],
    ["leftLeg", [12, 20, 4, 12], null, true, 8, 20],
  ],
  left: [
    ["head", [16, 8, 8, 8], null, false, 0, 0],
    ["body", [28, 20, 4, 12], null, false, 2, 8],
    ["leftArm", [40, 20, 4, 12], null, true, 2, 8],
    ["leftLeg", [0, 20, 4, 12], null, true, 2, 20],
  ],
};

const legacySlimFront: Row[] = [
  ["head", [8, 8, 8, 8], null, false, 3, 0],
  ["body", [20, 20, 8, 12], null, false, 3, 8],
  ["rightArm", [44, 20, 3, 12], null, false, 0, 8],
  ["leftArm", [44, 20, 3, 12], null, true, 11, 8],
  ["rightLeg", [4, 20, 4, 12], null, false, 3, 20],
  ["leftLeg", [4, 20, 4, 12], null, true, 7, 20],
];

function rows(isSlim: boolean, side: SkinSide, legacy: boolean): Row[] {
  return placeParts(isSlim, side, legacy).map((p) => [
    p.part,
    [...p.base],
    p.overlay ? [...p.overlay] : null,
    p.mirror,
    p.dx,
    p.dy,
  ]);
}

describe("skin region table", () => {
  const cases: [string, boolean, boolean, Record<SkinSide, Row[]>][] = [
    ["classic", false, false, classic],
    ["slim", true, false, slim],
    ["legacy 64x32", false, true, legacyClassic],
  ];
  for (const [name, isSlim, legacy, table] of cases) {
    for (const side of SIDES) {
      it(`${name}, ${side} view`, () => {
        expect(rows(isSlim, side, legacy)).toEqual(table[side]);
      });
    }
  }

  it("legacy slim takes 3-wide arms and mirrors the left ones", () => {
    expect(rows(true, "front", true)).toEqual(legacySlimFront);
  });

  it("mirrors only in the legacy form and never an overlay", () => {
    for (const isSlim of [false, true])
      for (const side of SIDES) {
        for (const p of placeParts(isSlim, side, false)) expect(p.mirror).toBe(false);
        for (const p of placeParts(isSlim, side, true)) expect(p.overlay).toBeNull();
      }
  });

  it("sizes the canvas and its shown width", () => {
    expect([canvasWidth(false, "front"), canvasWidth(true, "back"), canvasWidth(true, "left")]).toEqual([16, 14, 8]);
    const shown = (h: number) => [displayWidth(false, "front", h), displayWidth(true, "front", h), displayWidth(false, "right", h)];
    expect(shown(200)).toEqual([100, 88, 50]);
    expect(shown(40)).toEqual([20, 18, 10]);
    // Halves go up: 8 * 6 / 32 = 1.5.
    expect(displayWidth(false, "left", 6)).toBe(2);
  });
});

describe("dragging between views", () => {
  it.each([
    [0, 20, 1],
    [0, -20, 0],
    [0, -21, 3],
    [0, 160, 0],
    [0, 40, 1],
    [0, 80, 2],
    [0, 120, 3],
    [2, -100, 0],
    [3, 59, 0],
    [1, -60, 0],
    [1, -61, 3],
  ])("from view %i moved %i px ends at view %i", (start, dx, end) => {
    expect(viewAfterDrag(start, 100, 100 + dx)).toBe(end);
  });
});

describe("skin names", () => {
  it.each([
    ["steve.png", "steve"],
    ["my.skin.png", "my.skin"],
    ["noextension", "noextension"],
    [".png", ""],
  ])("%s gives %j", (file, name) => expect(skinName(file)).toBe(name));
});

// A drawing surface that really copies pixels, with the translate/scale
// transform applied, so the mirrored drawing is checked by its result.
class PixelContext implements SkinCanvasContext {
  imageSmoothingEnabled = true;
  readonly pixels = new Map<string, string>();
  private stack: [number, number, number][] = [];
  private tx = 0;
  private ty = 0;
  private sx = 1;
  constructor(private readonly texture: (x: number, y: number) => string) {}
  clearRect(): void {
    this.pixels.clear();
  }
  save(): void {
    this.stack.push([this.tx, this.ty, this.sx]);
  }
  restore(): void {
    [this.tx, this.ty, this.sx] = this.stack.pop()!;
  }
  translate(x: number, y: number): void {
    this.tx += x * this.sx;
    this.ty += y;
  }
  scale(x: number, y: number): void {
    expect(y).toBe(1);
    this.sx *= x;
  }
  drawImage(_i: CanvasImageSource, sx: number, sy: number, sw: number, sh: number, dx: number, dy: number, dw: number, dh: number): void {
    expect([dw, dh]).toEqual([sw, sh]);
    for (let y = 0; y < sh; y++)
      for (let x = 0; x < sw; x++) {
        // Pixel x covers [x, x+1); under a flip it lands on the cell left of the mapped edge.
        const edge = this.tx + this.sx * (dx + x);
        const cx = this.sx > 0 ? edge : edge - 1;
        this.pixels.set(`${cx},${this.ty + dy + y}`, this.texture(sx + x, sy + y));
      }
  }
}

describe("renderSide", () => {
  const texel = (x: number, y: number) => `${x}:${y}`;

  it("draws a legacy left arm as the right arm reversed, with no hat layer", () => {
    const ctx = new PixelContext(texel);
    renderSide(ctx, {} as CanvasImageSource, 32, false, "front");
    expect(ctx.imageSmoothingEnabled).toBe(false);
    // Right arm, canvas x 0..3 from texture x 44..47; left arm, canvas x 12..15 from 47..44.
    for (let i = 0; i < 4; i++) {
      expect(ctx.pixels.get(`${i},8`)).toBe(`${44 + i}:20`);
      expect(ctx.pixels.get(`${12 + i},8`)).toBe(`${47 - i}:20`);
    }
    // Left leg mirrored from the right leg's 4..7.
    expect(ctx.pixels.get("8,20")).toBe("7:20");
    // The head shows its base only.
    expect(ctx.pixels.get("4,0")).toBe("8:8");
    expect([...ctx.pixels.values()].some((v) => v === "40:8")).toBe(false);
    // Every canvas pixel is inside the 16 x 32 canvas.
    for (const key of ctx.pixels.keys()) {
      const [x, y] = key.split(",").map(Number);
      expect(x >= 0 && x < 16 && y >= 0 && y < 32).toBe(true);
    }
  });

  it("draws the overlay over the base of a 64x64 texture", () => {
    const ctx = new PixelContext(texel);
    renderSide(ctx, {} as CanvasImageSource, 64, true, "front");
    expect(ctx.pixels.get("3,0")).toBe("40:8");
    expect(ctx.pixels.get("11,8")).toBe("52:52");
    expect(ctx.pixels.get("13,8")).toBe("54:52");
    expect(ctx.pixels.has("14,8")).toBe(false);
  });
});
