// A debounced Modrinth search bound to the tab that was active at the
// keystroke. An answer is shown only while it is the newest search and no
// reset (a tab switch) came after it was sent.
import { useCallback, useEffect, useRef, useState } from "react";
import type { ResourceType } from "../../lib/types";
import { searchModrinth, type ModrinthProject } from "../../lib/modrinth";

export const SEARCH_DEBOUNCE_MS = 400;

export interface ModrinthSearch {
  query: string;
  results: ModrinthProject[];
  searching: boolean;
  /** A keystroke: sets the text and restarts the timer for `type`. */
  type(text: string, tab: ResourceType): void;
  /** Clears text and results, and drops any answer still under way. */
  reset(): void;
}

export function useModrinthSearch(limit: number, facetsFor: (tab: ResourceType) => string[][]): ModrinthSearch {
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<ModrinthProject[]>([]);
  const [searching, setSearching] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const generation = useRef(0);
  const facets = useRef(facetsFor);
  facets.current = facetsFor;

  const cancelTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  const run = useCallback(
    async (text: string, tab: ResourceType) => {
      const mine = ++generation.current;
      if (text.trim() === "") {
        setResults([]);
        setSearching(false);
        return;
      }
      setSearching(true);
      const hits = await searchModrinth(text, facets.current(tab), limit);
      if (mine !== generation.current) return;
      setResults(hits);
      setSearching(false);
    },
    [limit],
  );

  const type = useCallback(
    (text: string, tab: ResourceType) => {
      setQuery(text);
      cancelTimer();
      timer.current = setTimeout(() => {
        timer.current = null;
        void run(text, tab);
      }, SEARCH_DEBOUNCE_MS);
    },
    [run],
  );

  const reset = useCallback(() => {
    cancelTimer();
    generation.current++;
    setQuery("");
    setResults([]);
    setSearching(false);
  }, []);

  useEffect(
    () => () => {
      cancelTimer();
      generation.current++;
    },
    [],
  );

  return { query, results, searching, type, reset };
}
