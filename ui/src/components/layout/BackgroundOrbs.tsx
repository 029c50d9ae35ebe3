// The two drifting orbs behind everything. Their animation pauses while the
// window rests and goes on from the same point afterwards.
import { useResting } from "./useResting";

export function BackgroundOrbs() {
  const resting = useResting();
  return <div className={resting ? "bg-orbs resting" : "bg-orbs"} />;
}
