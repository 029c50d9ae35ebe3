// The window rests while nobody looks at it: while it is unfocused, minimised
// or hidden, or a game it started runs.  Resting, the background orbs and the
// cursor glow hold still, so the launcher costs next to nothing beside the game.
import { useLaunchStore } from "../../stores/useLaunchStore";
import { useWindowStore } from "../../stores/useWindowStore";

export function useResting(): boolean {
  const away = useWindowStore((state) => !state.focused || !state.visible);
  const playing = useLaunchStore((state) => state.runningGames.length > 0);
  return away || playing;
}
