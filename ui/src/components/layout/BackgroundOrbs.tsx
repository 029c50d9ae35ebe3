// The two drifting orbs behind everything.  The style sheet holds their 20 s drift
// still; this clock moves it on one step at a time, both orbs at the same instant.
// Every drawn instant repaints nearly the whole window (some 40 ms of a core in
// software, 150 ms where WebKit composites with a software GL), while within one
// step the continuous drift moves no pixel by more than a fifth of a grey level:
// drawn on every frame it cost a whole core for nothing a player can see.  The clock
// stops while the window rests and goes on from the same point afterwards.
import { useEffect, useRef } from "react";
import { useResting } from "./useResting";

/** How often the drift is drawn, and how far it moves each time. */
export const DRIFT_STEP_MS = 2000;
/** One turn of the drift (the orbs' animation). */
export const DRIFT_CYCLE_MS = 20000;

export function BackgroundOrbs() {
  const resting = useResting();
  const layer = useRef<HTMLDivElement>(null);
  const drift = useRef(0);

  useEffect(() => {
    const element = layer.current;
    if (!element || resting) return;
    const timer = window.setInterval(() => {
      drift.current = (drift.current + DRIFT_STEP_MS) % DRIFT_CYCLE_MS;
      element.style.setProperty("--drift", `${drift.current}ms`);
    }, DRIFT_STEP_MS);
    return () => window.clearInterval(timer);
  }, [resting]);

  return <div ref={layer} className={resting ? "bg-orbs resting" : "bg-orbs"} aria-hidden="true" />;
}
