// The running launch: its flag, its last progress record and its error; and
// the games it started that still run (the window rests while one does).
//
// The two launch events are handled through one shared subscription. The
// application holds it for its whole life (see App), so a launch that ends
// while another page is shown still clears the flag; pages may hold it too,
// and each event is still handled once.
import { create } from "zustand";
import { errorText, invoke, listen, type UnlistenFn } from "../lib/api";
import type { LaunchProgress } from "../lib/types";

/** How long "running" stays on the button before PLAY comes back. */
export const RUNNING_CLEAR_MS = 2000;

export interface LaunchState {
  isLaunching: boolean;
  progress: LaunchProgress | null;
  error: string | null;
  /** Process ids of the games started from here that have not ended ("running" adds, "launch:exit" removes). */
  runningGames: number[];

  launchGame: (profileId: string) => Promise<void>;
  /** Clears the flag, the progress and the error (Dismiss); games that run stay counted. */
  reset: () => void;
  /** Subscribes to "launch:progress", "launch:error" and "launch:exit"; resolves to the function that ends this subscription. */
  setupListeners: () => Promise<UnlistenFn>;
}

// The one timer that ends a launch after "running"; a new launch, a newer
// "running" and reset replace or clear it.
let runningTimer: ReturnType<typeof setTimeout> | null = null;

function clearRunningTimer(): void {
  if (runningTimer !== null) clearTimeout(runningTimer);
  runningTimer = null;
}

interface SharedSubscription {
  holders: number;
  ready: Promise<UnlistenFn[]>;
}

let shared: SharedSubscription | null = null;

const pidOf = (payload: { pid?: unknown } | null | undefined): number =>
  typeof payload?.pid === "number" ? payload.pid : 0;

export const useLaunchStore = create<LaunchState>()((set) => {
  const onProgress = (payload: LaunchProgress) => {
    set({ progress: payload });
    if (payload.stage === "running") {
      const pid = pidOf(payload);
      set((state) => (state.runningGames.includes(pid) ? {} : { runningGames: [...state.runningGames, pid] }));
      clearRunningTimer();
      runningTimer = setTimeout(() => {
        runningTimer = null;
        set({ isLaunching: false });
      }, RUNNING_CLEAR_MS);
    }
  };

  const onError = (payload: string) => {
    console.error("[Launch] MC Error:", payload);
    clearRunningTimer();
    set({ error: typeof payload === "string" ? payload : String(payload), isLaunching: false });
  };

  const onExit = (payload: { pid: number }) => {
    const pid = pidOf(payload);
    set((state) => ({ runningGames: state.runningGames.filter((running) => running !== pid) }));
  };

  const subscribe = async (): Promise<UnlistenFn[]> => {
    const progress = await listen("launch:progress", (event) => onProgress(event.payload));
    const error = await listen("launch:error", (event) => onError(event.payload));
    const exit = await listen("launch:exit", (event) => onExit(event.payload));
    return [progress, error, exit];
  };

  return {
    isLaunching: false,
    progress: null,
    error: null,
    runningGames: [],

    launchGame: async (profileId) => {
      console.log("[Launch] Starting launch for profile:", profileId);
      clearRunningTimer();
      set({ isLaunching: true, progress: null, error: null });
      try {
        await invoke("launch_game", { profileId });
        console.log("[Launch] invoke returned successfully");
      } catch (error) {
        console.error("[Launch] Error:", error);
        set({ error: errorText(error), isLaunching: false });
      }
    },

    reset: () => {
      clearRunningTimer();
      set({ isLaunching: false, progress: null, error: null });
    },

    setupListeners: async () => {
      if (!shared) shared = { holders: 0, ready: subscribe() };
      const mine = shared;
      mine.holders += 1;
      await mine.ready;
      let released = false;
      return () => {
        if (released) return;
        released = true;
        mine.holders -= 1;
        if (mine.holders > 0) return;
        if (shared === mine) shared = null;
        void mine.ready.then((unlisten) => unlisten.forEach((fn) => fn()));
      };
    },
  };
});
