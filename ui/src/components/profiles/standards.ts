// The run that adds the user's standard packages of one resource type: one
// package after the other, each found by a one-hit search and given its
// fitting version. A package that fails at any step is skipped alone.
import { errorText, invoke } from "../../lib/api";
import type { InstanceResource, LoaderType, ResourceType } from "../../lib/types";
import { resolveVersionFields, searchFacets, searchModrinth } from "../../lib/modrinth";

export interface StandardsRun {
  type: ResourceType;
  mcVersion: string;
  loaderType: LoaderType;
  /** The resource list when the run starts. */
  startList: InstanceResource[];
  /** Called with {position counting from 1, count} before each package, and {0, count} first. */
  onProgress(current: number, total: number): void;
}

/**
 * The entries the run adds, in package order, or null when the type has no
 * packages. Rejects only when the settings cannot be read.
 */
export async function collectStandards(run: StandardsRun): Promise<InstanceResource[] | null> {
  const settings = await invoke("get_settings");
  const packages = settings.standard_packages.filter((p) => p.resource_type === run.type);
  if (packages.length === 0) return null;
  const added: InstanceResource[] = [];
  const working = () => [...run.startList, ...added];
  run.onProgress(0, packages.length);
  for (const [index, pkg] of packages.entries()) {
    run.onProgress(index + 1, packages.length);
    try {
      const title = pkg.title.toLowerCase();
      if (working().some((r) => r.title.toLowerCase() === title)) continue;
      const [hit] = await searchModrinth(pkg.title, searchFacets(run.mcVersion, run.type, run.loaderType), 1);
      if (!hit || working().some((r) => r.slug === hit.slug)) continue;
      const fields = await resolveVersionFields(hit.slug, run.mcVersion, run.loaderType, run.type);
      added.push({
        slug: hit.slug,
        title: hit.title,
        icon_url: hit.icon_url,
        resource_type: run.type,
        enabled: true,
        ...fields,
      });
    } catch (error) {
      console.warn("[Standards] Skipped", pkg.title, errorText(error));
    }
  }
  return added;
}
