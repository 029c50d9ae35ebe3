// A soft light and a faint grid around the pointer. It follows the pointer
// by writing style properties straight onto its element, never re-rendering,
// except while the window rests.
import { useEffect, useRef } from "react";
import { useResting } from "./useResting";

export const GLOW_SIZE_KEY = "glow-size";
export const GLOW_ENABLED_KEY = "glow-enabled";

function stored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function CursorGlow() {
  const ref = useRef<HTMLDivElement>(null);
  const resting = useResting();

  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const size = stored(GLOW_SIZE_KEY);
    if (size) document.documentElement.style.setProperty("--glow-size", `${size}px`);
    if (stored(GLOW_ENABLED_KEY) === "false") element.style.display = "none";
  }, []);

  useEffect(() => {
    const element = ref.current;
    // Resting, the glow stays as it was and follows nothing, so no pointer
    // move over the window repaints it.
    if (!element || resting) return;
    const onMove = (event: PointerEvent | MouseEvent) => {
      const x = `${event.clientX}px`;
      const y = `${event.clientY}px`;
      const style = element.style;
      // A move that lands where the glow already shows changes no pixel: no repaint.
      if (style.getPropertyValue("--glow-x") === x && style.getPropertyValue("--glow-y") === y && style.opacity === "1") {
        return;
      }
      style.setProperty("--glow-x", x);
      style.setProperty("--glow-y", y);
      style.opacity = "1";
    };
    const onLeave = () => {
      element.style.opacity = "0";
    };
    const root = document.documentElement;
    window.addEventListener("mousemove", onMove);
    root.addEventListener("mouseleave", onLeave);
    return () => {
      window.removeEventListener("mousemove", onMove);
      root.removeEventListener("mouseleave", onLeave);
    };
  }, [resting]);

  return <div ref={ref} className="cursor-glow" aria-hidden="true" />;
}
