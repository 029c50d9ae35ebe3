// Adds the editor's picks to a saved instance's resource list, the same way
// the instance view adds a search hit; a list that cannot be read is left alone.
import { errorText, invoke } from "../../lib/api";
import type { InstanceResource, Profile } from "../../lib/types";
import { resolveVersionFields } from "../../lib/modrinth";
import { resourceSaves } from "./resourceSaveQueue";
import type { ResourceEntry } from "./ResourceSearch";

export async function addPicks(profile: Profile, picks: ResourceEntry[]): Promise<void> {
  if (picks.length === 0) return;
  let list: InstanceResource[];
  try {
    list = await invoke("get_instance_resources", { profileId: profile.id });
  } catch (error) {
    console.warn("[Profiles] Picks not added, the list cannot be read:", errorText(error));
    return;
  }
  const next = [...list];
  for (const pick of picks) {
    if (next.some((r) => r.slug === pick.slug)) continue;
    const fields = await resolveVersionFields(pick.slug, profile.mc_version, profile.loader_type, pick.type);
    next.push({ slug: pick.slug, title: pick.title, icon_url: pick.icon_url, resource_type: pick.type, enabled: true, ...fields });
  }
  if (next.length === list.length) return;
  try {
    await resourceSaves.save(profile.id, next);
  } catch (error) {
    console.warn("[Profiles] Picks not saved:", errorText(error));
  }
}
