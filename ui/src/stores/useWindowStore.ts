// Whether anybody looks at the window: it has the focus, and it is shown (not
// minimised or hidden).  Two sources report it: the page's own signals (focus,
// blur, visibilitychange) and the shell's "window:state" event.  The latest
// report wins, so a change one of them misses the other still carries.
import { create } from "zustand";
import { listen, type UnlistenFn } from "../lib/api";

export interface WindowState {
  focused: boolean;
  visible: boolean;
  /** Starts following the window (reading where it stands now); resolves to the function that stops. */
  follow: () => Promise<UnlistenFn>;
}

const pageFocused = () => document.hasFocus();
const pageVisible = () => document.visibilityState !== "hidden";

export const useWindowStore = create<WindowState>()((set) => ({
  focused: pageFocused(),
  visible: pageVisible(),

  follow: async () => {
    set({ focused: pageFocused(), visible: pageVisible() });
    const onFocus = () => set({ focused: true });
    const onBlur = () => set({ focused: false });
    const onVisibility = () => set({ visible: pageVisible() });
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", onBlur);
    document.addEventListener("visibilitychange", onVisibility);
    const unlisten = await listen("window:state", ({ payload }) => {
      if (typeof payload?.focused === "boolean" && typeof payload.visible === "boolean") {
        set({ focused: payload.focused, visible: payload.visible });
      }
    });
    return () => {
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
      document.removeEventListener("visibilitychange", onVisibility);
      unlisten();
    };
  },
}));
