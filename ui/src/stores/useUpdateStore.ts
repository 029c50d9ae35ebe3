// The update offer shown by the banner.
import { create } from "zustand";
import { invoke } from "../lib/api";
import type { UpdateInfo } from "../lib/types";

export interface UpdateState {
  updateAvailable: UpdateInfo | null;
  checking: boolean;
  /** The banner was closed; stays for the page's life. */
  dismissed: boolean;

  checkForUpdates: () => Promise<void>;
  dismiss: () => void;
}

export const useUpdateStore = create<UpdateState>()((set) => ({
  updateAvailable: null,
  checking: false,
  dismissed: false,

  checkForUpdates: async () => {
    set({ checking: true });
    try {
      const updateAvailable = await invoke("check_for_updates");
      set({ updateAvailable, checking: false });
    } catch (error) {
      console.warn("[Update] Check failed:", error);
      set({ checking: false });
    }
  },

  dismiss: () => set({ dismissed: true }),
}));
