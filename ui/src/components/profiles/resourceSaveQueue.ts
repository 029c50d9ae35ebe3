// Writes of one profile's resource list go to the back end one at a time, and
// the write that follows a running one carries the newest list. Without this,
// two quick changes send two writes whose answers may land in either order on
// disk, and the older list can win.
import { invoke } from "../../lib/api";
import type { InstanceResource } from "../../lib/types";

type Writer = (profileId: string, resources: InstanceResource[]) => Promise<unknown>;

interface Waiter {
  resolve: () => void;
  reject: (error: unknown) => void;
}

interface Lane {
  /** The list to write once the running write has ended, with whoever waits for it. */
  next: InstanceResource[] | null;
  waiters: Waiter[];
}

export interface SaveQueue {
  /** Resolves once a write holding this list (or a newer one) has ended; rejects with its error. */
  save(profileId: string, resources: InstanceResource[]): Promise<void>;
  /** True while a write of that profile runs. */
  busy(profileId: string): boolean;
}

export function createSaveQueue(write: Writer): SaveQueue {
  // Only profiles with a write under way have a lane; it goes when the last write ends.
  const lanes = new Map<string, Lane>();

  const run = (profileId: string, resources: InstanceResource[], waiters: Waiter[]) => {
    write(profileId, resources).then(
      () => finish(profileId, waiters, null),
      (error: unknown) => finish(profileId, waiters, { error }),
    );
  };

  const finish = (profileId: string, waiters: Waiter[], failure: { error: unknown } | null) => {
    for (const w of waiters) {
      if (failure) w.reject(failure.error);
      else w.resolve();
    }
    const lane = lanes.get(profileId);
    if (!lane) return;
    if (lane.next) {
      const list = lane.next;
      const next = lane.waiters;
      lane.next = null;
      lane.waiters = [];
      run(profileId, list, next);
    } else {
      lanes.delete(profileId);
    }
  };

  return {
    save(profileId, resources) {
      return new Promise<void>((resolve, reject) => {
        const waiter = { resolve, reject };
        const lane = lanes.get(profileId);
        if (lane) {
          lane.next = resources;
          lane.waiters.push(waiter);
          return;
        }
        lanes.set(profileId, { next: null, waiters: [] });
        run(profileId, resources, [waiter]);
      });
    },
    busy: (profileId) => lanes.has(profileId),
  };
}

/** The page's one queue over `save_instance_resources`. */
export const resourceSaves = createSaveQueue((profileId, resources) =>
  invoke("save_instance_resources", { profileId, resources }),
);

/** `current` with the entries of `additions` whose slug it does not hold yet appended, in order. */
export function mergeNewEntries(current: InstanceResource[], additions: InstanceResource[]): InstanceResource[] {
  const seen = new Set(current.map((r) => r.slug));
  const merged = [...current];
  for (const entry of additions) {
    if (seen.has(entry.slug)) continue;
    seen.add(entry.slug);
    merged.push(entry);
  }
  return merged;
}
