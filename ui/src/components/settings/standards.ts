// The rules of the standard-package lists: which entries a list shows, when
// a search hit counts as added, adding and removing, and download counts.
import type { ResourceType, StandardPackage } from "../../lib/types";

/** A list's type -> Modrinth project type; other types pass unchanged. */
export const MODRINTH_TYPE: Record<string, string> = { mod: "mod", resourcepack: "resourcepack", shader: "shader" };

export function modrinthType(type: string): string {
  return MODRINTH_TYPE[type] ?? type;
}

export function searchFacetsFor(type: string): string[][] {
  return [[`project_type:${modrinthType(type)}`]];
}

export function entriesOf(packages: readonly StandardPackage[], type: ResourceType): StandardPackage[] {
  return packages.filter((p) => p.resource_type === type);
}

export interface HitLike {
  slug: string;
  title: string;
  icon_url: string | null;
}

/** A hit counts as added when an entry of the list carries its slug as slug or as title (case-sensitive). */
export function isAdded(packages: readonly StandardPackage[], type: ResourceType, slug: string): boolean {
  return entriesOf(packages, type).some((p) => p.slug === slug || p.title === slug);
}

/** The whole list with the hit appended, or the list unchanged when the hit counts as added. */
export function addHit(packages: readonly StandardPackage[], type: ResourceType, hit: HitLike): StandardPackage[] {
  if (isAdded(packages, type, hit.slug)) return [...packages];
  return [...packages, { title: hit.title, resource_type: type, slug: hit.slug, icon_url: hit.icon_url }];
}

/**
 * The whole list without the list's entries that match: with a slug, every entry the slug marks as
 * added (the same rule as `isAdded`, so a result row's X also removes a default entry named by the
 * slug); without one, by title.
 */
export function removeEntry(
  packages: readonly StandardPackage[],
  type: ResourceType,
  slug: string | undefined,
  title: string,
): StandardPackage[] {
  return packages.filter((p) => {
    if (p.resource_type !== type) return true;
    return slug ? p.slug !== slug && p.title !== slug : p.title !== title;
  });
}

/** 1,000,000 and up: millions with one decimal and "M"; 1,000 and up: whole thousands and "K"; halves round up. */
export function formatDL(n: number): string {
  if (n >= 1_000_000) return `${(Math.round(n / 100_000) / 10).toFixed(1)}M`;
  if (n >= 1_000) return `${Math.round(n / 1_000)}K`;
  return String(n);
}
