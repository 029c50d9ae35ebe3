// The launcher's settings and the detected Java installations.
//
// Saves go one at a time: a change made while a save is in flight waits and
// is sent with every other waiting change merged onto the record the back
// end last accepted, so no change overwrites another and none is lost.
import { create } from "zustand";
import { invoke } from "../lib/api";
import type { DetectedJava, Settings } from "../lib/types";

export const defaultSettings: Settings = {
  default_memory_mb: 4096,
  download_threads: 8,
  close_on_launch: false,
  show_console: false,
  java_paths: [],
  standard_packages: [],
};

export const SETTINGS_NOT_LOADED = "Settings have not loaded yet";

export interface SettingsState {
  /** The record last loaded or accepted by the back end. */
  settings: Settings;
  /** True once `get_settings` has answered; until then the record is the default and is never sent. */
  loaded: boolean;
  /** True while a save is in flight or waiting. */
  saving: boolean;
  detectedJava: DetectedJava[];
  /** True while Java is being detected. */
  isLoading: boolean;

  loadSettings: () => Promise<void>;
  /**
   * Saves a whole record built from the shown one. The fields in which it differs from the shown
   * record are the change; resolves once a save carrying the change was accepted.
   */
  updateSettings: (settings: Settings) => Promise<void>;
  detectJava: () => Promise<void>;
}

type Change = Partial<Settings>;

function changedFields(next: Settings, shown: Settings): Change {
  const change: Record<string, unknown> = {};
  for (const key of Object.keys(next) as (keyof Settings)[]) {
    if (JSON.stringify(next[key]) !== JSON.stringify(shown[key])) change[key] = next[key];
  }
  return change as Change;
}

interface Waiter {
  resolve: () => void;
  reject: (error: unknown) => void;
}

let waitingChange: Change | null = null;
let waiters: Waiter[] = [];
let inFlight = false;
let detection: Promise<void> | null = null;

export const useSettingsStore = create<SettingsState>()((set, get) => {
  const pump = () => {
    if (inFlight || waitingChange === null) return;
    const change = waitingChange;
    const mine = waiters;
    waitingChange = null;
    waiters = [];
    inFlight = true;
    const record: Settings = { ...get().settings, ...change };
    const settled = (accepted: boolean) => {
      inFlight = false;
      set(accepted ? { settings: record, saving: waitingChange !== null } : { saving: waitingChange !== null });
      pump();
    };
    invoke("update_settings", { settings: record }).then(
      () => {
        settled(true);
        mine.forEach((waiter) => waiter.resolve());
      },
      (error: unknown) => {
        settled(false);
        mine.forEach((waiter) => waiter.reject(error));
      },
    );
  };

  return {
    settings: defaultSettings,
    loaded: false,
    saving: false,
    detectedJava: [],
    isLoading: false,

    loadSettings: async () => {
      const settings = await invoke("get_settings");
      set({ settings, loaded: true });
    },

    updateSettings: (next) => {
      if (!get().loaded) return Promise.reject(SETTINGS_NOT_LOADED);
      const change = changedFields(next, get().settings);
      waitingChange = { ...(waitingChange ?? {}), ...change };
      const done = new Promise<void>((resolve, reject) => waiters.push({ resolve, reject }));
      set({ saving: true });
      pump();
      return done;
    },

    detectJava: () => {
      // One detection at a time: a second request joins the running one.
      if (detection) return detection;
      set({ isLoading: true });
      detection = invoke("detect_java")
        .then(
          (detectedJava) => set({ detectedJava, isLoading: false }),
          (error: unknown) => {
            console.error("[Java] Detection failed:", error);
            set({ isLoading: false });
          },
        )
        .finally(() => {
          detection = null;
        });
      return detection;
    },
  };
});
