// One profile's resource list as the instance view holds it. Changes are made
// against the newest list (a ref, not a render's copy), so adds whose version
// lookups finish late merge into what is current then. Nothing is written
// until the list has been read: a list that failed to read is never replaced.
// A failed write is kept for the view to show; the next change writes the
// whole list again, and once a write holding it has ended the failure is gone.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke } from "../../lib/api";
import type { InstanceResource } from "../../lib/types";
import { resourceSaves } from "./resourceSaveQueue";

export type ListState = "loading" | "ready" | "failed";

export interface ResourceList {
  installed: InstanceResource[];
  state: ListState;
  /** The newest list, also between renders. */
  current(): InstanceResource[];
  /** Makes `next(current)` the list and saves it; ignored until the list has been read. */
  change(next: (current: InstanceResource[]) => InstanceResource[]): void;
  /** The error text of the last write, while no later write has ended well. */
  saveError: string | null;
  dismissSaveError(): void;
}

export function useResourceList(profileId: string): ResourceList {
  const [installed, setInstalled] = useState<InstanceResource[]>([]);
  const [state, setState] = useState<ListState>("loading");
  const [saveError, setSaveError] = useState<string | null>(null);
  const latest = useRef<InstanceResource[]>([]);
  const ready = useRef(false);

  useEffect(() => {
    let live = true;
    ready.current = false;
    latest.current = [];
    setInstalled([]);
    setState("loading");
    setSaveError(null);
    invoke("get_instance_resources", { profileId }).then(
      (list) => {
        if (!live) return;
        latest.current = list;
        ready.current = true;
        setInstalled(list);
        setState("ready");
      },
      (error: unknown) => {
        if (!live) return;
        console.warn("[Resources] Cannot read the list:", errorText(error));
        setState("failed");
      },
    );
    return () => {
      live = false;
    };
  }, [profileId]);

  const change = useCallback(
    (next: (current: InstanceResource[]) => InstanceResource[]) => {
      if (!ready.current) return;
      const list = next(latest.current);
      latest.current = list;
      setInstalled(list);
      resourceSaves.save(profileId, list).then(
        () => {
          if (latest.current === list) setSaveError(null);
        },
        (error: unknown) => {
          console.warn("[Resources] Save failed:", errorText(error));
          setSaveError(errorText(error));
        },
      );
    },
    [profileId],
  );

  const current = useCallback(() => latest.current, []);

  const dismissSaveError = useCallback(() => setSaveError(null), []);

  return { installed, state, current, change, saveError, dismissSaveError };
}
