// Where each body part of a game skin texture lies, and where it goes on the
// small canvas that shows one side of the character. All values are texture
// pixels. A texture is 64 x 64, or 64 x 32 in the older form (height exactly
// 32), which has no outer layer and keeps only right limbs: the left ones are
// the right ones drawn mirrored.

export type SkinSide = "front" | "right" | "back" | "left";

/** The views in the order a drag to the right steps through them. */
export const SIDES: readonly SkinSide[] = ["front", "right", "back", "left"];

export type BodyPart = "head" | "body" | "rightArm" | "leftArm" | "rightLeg" | "leftLeg";

/** [sx, sy, sw, sh] in the texture. */
export type Rect = readonly [number, number, number, number];

export interface PartRegion {
  base: Rect;
  /** The outer layer drawn over the base; never in the legacy form. */
  overlay: Rect | null;
  /** Drawn left to right reversed; only in the legacy form. */
  mirror: boolean;
}

export type Regions = Partial<Record<BodyPart, PartRegion>>;

/** A part with its texture rectangles and the canvas position it is drawn at. */
export interface PlacedPart extends PartRegion {
  part: BodyPart;
  dx: number;
  dy: number;
}

export const SKIN_CANVAS_HEIGHT = 32;

/** Arm width in texture pixels: 3 for the slim model, 4 for the classic one. */
export function armWidth(slim: boolean): number {
  return slim ? 3 : 4;
}

function region(base: Rect, overlay: Rect, legacy: boolean, legacyBase?: Rect): PartRegion {
  if (!legacy) return { base, overlay, mirror: false };
  if (legacyBase) return { base: legacyBase, overlay: null, mirror: true };
  return { base, overlay: null, mirror: false };
}

/** The texture rectangles of every part that the view shows. */
export function getRegions(slim: boolean, side: SkinSide, legacy: boolean): Regions {
  const a = armWidth(slim);
  switch (side) {
    case "front":
      return {
        head: region([8, 8, 8, 8], [40, 8, 8, 8], legacy),
        body: region([20, 20, 8, 12], [20, 36, 8, 12], legacy),
        rightArm: region([44, 20, a, 12], [44, 36, a, 12], legacy),
        leftArm: region([36, 52, a, 12], [52, 52, a, 12], legacy, [44, 20, a, 12]),
        rightLeg: region([4, 20, 4, 12], [4, 36, 4, 12], legacy),
        leftLeg: region([20, 52, 4, 12], [4, 52, 4, 12], legacy, [4, 20, 4, 12]),
      };
    case "back":
      return {
        head: region([24, 8, 8, 8], [56, 8, 8, 8], legacy),
        body: region([32, 20, 8, 12], [32, 36, 8, 12], legacy),
        rightArm: region([48 + a, 20, a, 12], [48 + a, 36, a, 12], legacy),
        leftArm: region([40 + a, 52, a, 12], [56 + a, 52, a, 12], legacy, [48 + a, 20, a, 12]),
        rightLeg: region([12, 20, 4, 12], [12, 36, 4, 12], legacy),
        leftLeg: region([28, 52, 4, 12], [12, 52, 4, 12], legacy, [12, 20, 4, 12]),
      };
    case "right":
      return {
        head: region([0, 8, 8, 8], [32, 8, 8, 8], legacy),
        body: region([16, 20, 4, 12], [16, 36, 4, 12], legacy),
        rightArm: region([40, 20, 4, 12], [40, 36, 4, 12], legacy),
        rightLeg: region([0, 20, 4, 12], [0, 36, 4, 12], legacy),
      };
    case "left":
      return {
        head: region([16, 8, 8, 8], [48, 8, 8, 8], legacy),
        body: region([28, 20, 4, 12], [28, 36, 4, 12], legacy),
        leftArm: region([36 + a, 52, 4, 12], [52 + a, 52, 4, 12], legacy, [40, 20, 4, 12]),
        leftLeg: region([24, 52, 4, 12], [8, 52, 4, 12], legacy, [0, 20, 4, 12]),
      };
  }
}

function isSideView(side: SkinSide): boolean {
  return side === "right" || side === "left";
}

/** Canvas width of a view: 8 for the side views, a + 8 + a for front and back. */
export function canvasWidth(slim: boolean, side: SkinSide): number {
  return isSideView(side) ? 8 : armWidth(slim) * 2 + 8;
}

function position(part: BodyPart, slim: boolean, side: SkinSide): [number, number] {
  const a = armWidth(slim);
  if (isSideView(side)) {
    return part === "head" ? [0, 0] : part === "body" || part.endsWith("Arm") ? [2, 8] : [2, 20];
  }
  switch (part) {
    case "head":
      return [(canvasWidth(slim, side) - 8) / 2, 0];
    case "body":
      return [a, 8];
    case "rightArm":
      return [0, 8];
    case "leftArm":
      return [a + 8, 8];
    case "rightLeg":
      return [a, 20];
    case "leftLeg":
      return [a + 4, 20];
  }
}

const DRAW_ORDER: readonly BodyPart[] = ["head", "body", "rightArm", "leftArm", "rightLeg", "leftLeg"];

/** The parts of a view in drawing order, each with its canvas position. */
export function placeParts(slim: boolean, side: SkinSide, legacy: boolean): PlacedPart[] {
  const regions = getRegions(slim, side, legacy);
  const placed: PlacedPart[] = [];
  for (const part of DRAW_ORDER) {
    const r = regions[part];
    if (!r) continue;
    const [dx, dy] = position(part, slim, side);
    placed.push({ part, ...r, dx, dy });
  }
  return placed;
}

/** Shown width in CSS pixels of a view drawn `height` px high (halves round up). */
export function displayWidth(slim: boolean, side: SkinSide, height: number): number {
  return Math.round((canvasWidth(slim, side) * height) / SKIN_CANVAS_HEIGHT);
}

/** The view index after dragging from startX to x: one view per 40 px, wrapping both ways. */
export function viewAfterDrag(startIndex: number, startX: number, x: number): number {
  const steps = Math.floor((x - startX) / 40 + 0.5);
  const n = SIDES.length;
  return (((startIndex + steps) % n) + n) % n;
}

/** The part of a drawing surface that renderSide uses. */
export interface SkinCanvasContext {
  imageSmoothingEnabled: boolean;
  clearRect(x: number, y: number, w: number, h: number): void;
  save(): void;
  restore(): void;
  translate(x: number, y: number): void;
  scale(x: number, y: number): void;
  drawImage(
    image: CanvasImageSource,
    sx: number,
    sy: number,
    sw: number,
    sh: number,
    dx: number,
    dy: number,
    dw: number,
    dh: number,
  ): void;
}

/**
 * Draws one view of the texture at texture resolution. The caller has sized
 * the canvas to canvasWidth x 32; `imageHeight` tells the legacy form apart.
 */
export function renderSide(
  ctx: SkinCanvasContext,
  image: CanvasImageSource,
  imageHeight: number,
  slim: boolean,
  side: SkinSide,
): void {
  ctx.clearRect(0, 0, canvasWidth(slim, side), SKIN_CANVAS_HEIGHT);
  ctx.imageSmoothingEnabled = false;
  for (const p of placeParts(slim, side, imageHeight === 32)) {
    const [sx, sy, sw, sh] = p.base;
    if (p.mirror) {
      ctx.save();
      ctx.translate(p.dx + sw, p.dy);
      ctx.scale(-1, 1);
      ctx.drawImage(image, sx, sy, sw, sh, 0, 0, sw, sh);
      ctx.restore();
    } else {
      ctx.drawImage(image, sx, sy, sw, sh, p.dx, p.dy, sw, sh);
    }
    if (p.overlay) {
      const [ox, oy, ow, oh] = p.overlay;
      ctx.drawImage(image, ox, oy, ow, oh, p.dx, p.dy, ow, oh);
    }
  }
}

/** A file name with its last extension removed ("my.skin.png" -> "my.skin", ".png" -> ""). */
export function skinName(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  return dot < 0 ? fileName : fileName.slice(0, dot);
}
