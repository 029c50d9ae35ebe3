// The resource tabs, choices and formatting rules the instance pages share.
import type { TextKey } from "../../lib/i18n";
import type { LoaderType, ResourceType } from "../../lib/types";

export interface ResourceTab {
  type: ResourceType;
  labelKey: TextKey;
}

/** The resource tabs of the editor's search and the instance view. */
export const tabKeys: readonly ResourceTab[] = [
  { type: "mod", labelKey: "common.mods" },
  { type: "resourcepack", labelKey: "common.texturePacks" },
  { type: "shader", labelKey: "common.shaders" },
];

export function tabOf(type: ResourceType): ResourceTab {
  return tabKeys.find((tab) => tab.type === type) ?? tabKeys[0];
}

/** 1,000,000 and up as "n.nM", 1,000 and up as "n.nK", else the number. */
export function formatDownloads(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(1)}K`;
  return String(n);
}

/** The proposed export file name: every UTF-16 unit other than A-Z, a-z, 0-9 becomes "_". */
export function exportFileName(profileName: string): string {
  return `${profileName.replace(/[^A-Za-z0-9]/g, "_")}.fenropack`;
}

export const ICON_PRESETS = ["sword", "pickaxe", "shield", "game"] as const;

export const LOADERS: readonly LoaderType[] = ["vanilla", "fabric", "forge", "neoforge", "quilt"];
