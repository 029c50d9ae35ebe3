// The update offer shown by the banner.
import { create } from "zustand";
import { errorText, invoke } from "../lib/api";
import type { UpdateInfo } from "../lib/types";
import { wellFormed } from "../lib/wellFormed";

// The answer comes from the maker's update server through the back end: it is
// read against the shape the banner shows before the store takes it.
function toOffer(answer: unknown): UpdateInfo | null {
  if (answer === null) return null;
  const offer = typeof answer === "object" && !Array.isArray(answer) ? (answer as Record<string, unknown>) : null;
  const { version, download_url: url, changelog } = offer ?? {};
  const log = changelog ?? null;
  if (typeof version !== "string" || typeof url !== "string" || (log !== null && typeof log !== "string")) {
    throw new Error("the answer is not an update offer");
  }
  return { version: wellFormed(version), download_url: wellFormed(url), changelog: log === null ? null : wellFormed(log) };
}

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
      const updateAvailable = toOffer(await invoke("check_for_updates"));
      set({ updateAvailable, checking: false });
    } catch (error) {
      console.warn("[Update] Check failed:", errorText(error));
      set({ checking: false });
    }
  },

  dismiss: () => set({ dismissed: true }),
}));
