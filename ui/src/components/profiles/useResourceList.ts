// One profile's resource list as the instance view holds it. Changes are made
// against the newest list (a ref, not a render's copy), so adds whose version
// lookups finish late merge into what is current then. Nothing is written
// until the list has been read: a list that failed to read is never replaced.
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
}

export function useResourceList(profileId: string): ResourceList {
  const [installed, setInstalled] = useState<InstanceResource[]>([]);
  const [state, setState] = useState<ListState>("loading");
  const latest = useRef<InstanceResource[]>([]);
  const ready = useRef(false);

  useEffect(() => {
    let live = true;
    ready.current = false;
    latest.current = [];
    setInstalled([]);
    setState("loading");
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
      resourceSaves.save(profileId, list).catch((error: unknown) => {
        console.warn("[Resources] Save failed:", errorText(error));
      });
    },
    [profileId],
  );

  const current = useCallback(() => latest.current, []);

  return { installed, state, current, change };
}
