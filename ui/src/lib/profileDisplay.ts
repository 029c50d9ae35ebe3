// How a profile's values read on the pages.
import type { Profile } from "./types";

/** Whole minutes as "0m", "{m}m", "{h}h" or "{h}h {r}m". */
export function formatPlaytime(minutes: number | null | undefined): string {
  if (!minutes || minutes < 1) return "0m";
  if (minutes < 60) return `${Math.floor(minutes)}m`;
  const hours = Math.floor(minutes / 60);
  const rest = Math.floor(minutes % 60);
  return rest > 0 ? `${hours}h ${rest}m` : `${hours}h`;
}

/** "vanilla" reads Vanilla; any other loader has its first letter upper-cased. */
export function loaderLabel(loader: string): string {
  if (loader === "vanilla") return "Vanilla";
  return loader.charAt(0).toUpperCase() + loader.slice(1);
}

/** The emoji of an icon preset; anything else (the preset "game" among them) is a game controller. */
export function getProfileEmoji(icon: string): string {
  switch (icon) {
    case "sword":
      return "\u2694\uFE0F";
    case "pickaxe":
      return "\u26CF\uFE0F";
    case "shield":
      return "\u{1F6E1}\uFE0F";
    default:
      return "\u{1F3AE}";
  }
}

/** Whether the icon is an image address rather than a preset. */
export function isImageIcon(icon: string): boolean {
  return icon.startsWith("data:") || icon.startsWith("http");
}

/** Sum of the profiles' playtime, a missing value counting 0. */
export function totalPlaytime(profiles: Profile[]): number {
  return profiles.reduce((sum, profile) => sum + (profile.total_playtime || 0), 0);
}
