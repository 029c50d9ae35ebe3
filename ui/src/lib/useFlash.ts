// A mark shown for a while after something happened ("Copied", "Saved"): a
// flash shows it for `ms`, hide() takes it away at once, and a component that
// goes takes its pending timer with it.  A flash while the mark is shown
// counts the time from itself, or, with `extend: false`, leaves the mark to
// end when the first flash of the run said.
import { useCallback, useEffect, useRef, useState } from "react";

export interface FlashOptions {
  extend?: boolean;
}

export function useFlash(ms: number, { extend = true }: FlashOptions = {}): [shown: boolean, flash: () => void, hide: () => void] {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stop = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  useEffect(() => stop, [stop]);

  const flash = useCallback(() => {
    setShown(true);
    if (timer.current !== null && !extend) return;
    stop();
    timer.current = setTimeout(() => {
      timer.current = null;
      setShown(false);
    }, ms);
  }, [ms, extend, stop]);

  const hide = useCallback(() => {
    stop();
    setShown(false);
  }, [stop]);

  return [shown, flash, hide];
}
