// Profiles, the profile Home plays, and the game and Fabric versions.
import { create } from "zustand";
import { invoke } from "../lib/api";
import type { FabricLoaderVersion, Profile, VersionEntry } from "../lib/types";

export interface ProfileState {
  profiles: Profile[];
  selectedProfileId: string | null;
  versions: VersionEntry[];
  fabricVersions: FabricLoaderVersion[];
  /** True while the game versions are being fetched. */
  isLoading: boolean;

  loadProfiles: () => Promise<void>;
  /** Answers the stored profile (with the back end's new `id` and `created`). */
  createProfile: (profile: Profile) => Promise<Profile>;
  updateProfile: (profile: Profile) => Promise<void>;
  deleteProfile: (id: string) => Promise<void>;
  selectProfile: (id: string) => void;
  getSelectedProfile: () => Profile | null;
  fetchVersions: () => Promise<void>;
  fetchFabricVersions: (mcVersion: string) => Promise<void>;
}

export const useProfileStore = create<ProfileState>()((set, get) => ({
  profiles: [],
  selectedProfileId: null,
  versions: [],
  fabricVersions: [],
  isLoading: false,

  loadProfiles: async () => {
    const profiles = await invoke("get_profiles");
    const selected = get().selectedProfileId;
    set({
      profiles,
      selectedProfileId: selected === null && profiles.length > 0 ? profiles[0].id : selected,
    });
  },

  createProfile: async (profile) => {
    const created = await invoke("create_profile", { profile });
    await get().loadProfiles();
    return created;
  },

  updateProfile: async (profile) => {
    await invoke("update_profile", { profile });
    await get().loadProfiles();
  },

  deleteProfile: async (id) => {
    await invoke("delete_profile", { id });
    // Filter the list held now, so a reload that finished meanwhile is filtered too. The selection
    // moves only when its own profile went away.
    const { profiles, selectedProfileId } = get();
    const remaining = profiles.filter((profile) => profile.id !== id);
    const keep = selectedProfileId !== null && selectedProfileId !== id && remaining.some((p) => p.id === selectedProfileId);
    set({
      profiles: remaining,
      selectedProfileId: keep ? selectedProfileId : (remaining[0]?.id ?? null),
    });
  },

  selectProfile: (id) => set({ selectedProfileId: id }),

  getSelectedProfile: () => {
    const { profiles, selectedProfileId } = get();
    return profiles.find((profile) => profile.id === selectedProfileId) ?? null;
  },

  fetchVersions: async () => {
    set({ isLoading: true });
    try {
      const versions = await invoke("fetch_versions");
      set({ versions, isLoading: false });
    } catch (error) {
      console.error("[Versions] Fetch failed:", error);
      set({ isLoading: false });
    }
  },

  fetchFabricVersions: async (mcVersion) => {
    try {
      const fabricVersions = await invoke("fetch_fabric_versions", { mcVersion });
      set({ fabricVersions });
    } catch (error) {
      console.error("[Fabric] Fetch failed:", error);
      set({ fabricVersions: [] });
    }
  },
}));
