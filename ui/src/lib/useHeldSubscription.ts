// Holds a subscription while the component is mounted.  One that is still
// being set up when the component leaves is ended as soon as it is ready.
import { useEffect } from "react";

export function useHeldSubscription(subscribe: () => Promise<() => void>): void {
  useEffect(() => {
    let release: (() => void) | null = null;
    let left = false;
    void subscribe().then((fn) => (left ? fn() : (release = fn)));
    return () => {
      left = true;
      release?.();
    };
  }, [subscribe]);
}
