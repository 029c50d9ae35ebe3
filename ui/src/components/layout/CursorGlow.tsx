// A soft light and a faint grid around the pointer. It follows the pointer
// by writing style properties straight onto its element, never re-rendering.
import { useEffect, useRef } from "react";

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

  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const size = stored(GLOW_SIZE_KEY);
    if (size) document.documentElement.style.setProperty("--glow-size", `${size}px`);
    if (stored(GLOW_ENABLED_KEY) === "false") element.style.display = "none";

    const onMove = (event: PointerEvent | MouseEvent) => {
      element.style.setProperty("--glow-x", `${event.clientX}px`);
      element.style.setProperty("--glow-y", `${event.clientY}px`);
      element.style.opacity = "1";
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
  }, []);

  return <div ref={ref} className="cursor-glow" />;
}
