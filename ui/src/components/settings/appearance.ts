// Look-and-feel changes that act on the running window only, and the cursor
// glow's two stored values.
import { GLOW_ENABLED_KEY, GLOW_SIZE_KEY } from "../layout/CursorGlow";

export interface BgPreset {
  name: string;
  bg: string;
  orb: string;
}

/** Index 0 is the style sheet's own background. */
export const bgPresets: readonly BgPreset[] = [
  { name: "Default", bg: "#0e0e0e", orb: "rgba(255,255,255,0.05)" },
  { name: "Midnight", bg: "#080812", orb: "rgba(80,80,255,0.06)" },
  { name: "Ember", bg: "#120808", orb: "rgba(255,100,50,0.06)" },
  { name: "Forest", bg: "#081208", orb: "rgba(50,255,100,0.05)" },
  { name: "Violet", bg: "#100818", orb: "rgba(180,50,255,0.06)" },
  { name: "Ocean", bg: "#081018", orb: "rgba(50,150,255,0.06)" },
];

export interface AccentColor {
  name: string;
  color: string;
}

export const accentColors: readonly AccentColor[] = [
  { name: "White", color: "#ffffff" },
  { name: "Blue", color: "#6699ff" },
  { name: "Purple", color: "#aa66ff" },
  { name: "Red", color: "#ff6666" },
  { name: "Green", color: "#66ffaa" },
  { name: "Gold", color: "#ffcc44" },
];

export const languages = [
  { code: "en", label: "English", flag: "\u{1F1EC}\u{1F1E7}" },
  { code: "de", label: "Deutsch", flag: "\u{1F1E9}\u{1F1EA}" },
] as const;

export const GLOW_MIN = 50;
export const GLOW_MAX = 400;
export const GLOW_STEP = 10;
export const GLOW_DEFAULT = 150;

const root = () => document.documentElement;
// Looked up at the moment of the change: the frame may have replaced them.
const orbsLayer = () => document.querySelector<HTMLElement>(".bg-orbs");
const glowElement = () => document.querySelector<HTMLElement>(".cursor-glow");

export function applyBackground(preset: BgPreset): void {
  root().style.setProperty("--bg", preset.bg);
  orbsLayer()?.style.setProperty("--orb-color", preset.orb);
}

export function applyAccent(accent: AccentColor): void {
  root().style.setProperty("--text-1", accent.color);
}

export function setOrbsShown(shown: boolean): void {
  const orbs = orbsLayer();
  if (orbs) orbs.style.display = shown ? "" : "none";
}

export function setGlassBlur(on: boolean): void {
  root().style.setProperty("--glass-blur", on ? "24px" : "0px");
}

function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch (error) {
    // A refused storage only loses the choice for the next start.
    console.warn("[Settings] Could not store", key, error);
  }
}

/** Off only for the exact stored text "false". */
export function storedGlowOn(): boolean {
  return readStored(GLOW_ENABLED_KEY) !== "false";
}

/** The stored size, or 150 when the entry is absent, empty or not a number. */
export function storedGlowSize(): number {
  const text = readStored(GLOW_SIZE_KEY);
  const size = text ? Number.parseInt(text, 10) : Number.NaN;
  return Number.isFinite(size) ? size : GLOW_DEFAULT;
}

export function setGlowOn(on: boolean): void {
  writeStored(GLOW_ENABLED_KEY, on ? "true" : "false");
  const glow = glowElement();
  if (glow) glow.style.display = on ? "" : "none";
}

export function setGlowSize(size: number): void {
  writeStored(GLOW_SIZE_KEY, String(size));
  root().style.setProperty("--glow-size", `${size}px`);
}
