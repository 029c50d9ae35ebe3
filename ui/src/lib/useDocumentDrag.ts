// A mouse drag followed on the whole document, so it goes on when the pointer
// leaves the element it began on.  One drag at a time: starting another ends
// the one under way, and a component that goes takes its listeners with it.
import { useCallback, useEffect, useRef } from "react";

export type DragMove = (event: MouseEvent) => void;

/** Returns `start(onMove)`: follows the mouse from now until the button is released. */
export function useDocumentDrag(): (onMove: DragMove) => void {
  const end = useRef<(() => void) | null>(null);

  useEffect(() => () => end.current?.(), []);

  return useCallback((onMove: DragMove) => {
    end.current?.();
    const onUp = () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
      end.current = null;
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    end.current = onUp;
  }, []);
}
