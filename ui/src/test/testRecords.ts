// Small records and helpers for the page's unit tests.
import type { Account, Profile } from "../lib/types";

export function profile(id: string, extra: Partial<Profile> = {}): Profile {
  return {
    id,
    name: `Profile ${id}`,
    icon: "game",
    mc_version: "1.21.4",
    loader_type: "fabric",
    loader_version: null,
    java_path: null,
    memory_mb: 4096,
    jvm_args: "",
    game_args: "",
    resolution_width: 854,
    resolution_height: 480,
    game_dir: "",
    last_played: null,
    total_playtime: 0,
    created: "2026-01-01T00:00:00Z",
    ...extra,
  };
}

export function account(uuid: string, isActive: boolean, username = `user-${uuid}`): Account {
  return { uuid, username, skin_url: null, access_token: "", refresh_token: "", xuid: "", is_active: isActive };
}

/** A promise whose settling the test controls. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every answer and event already sent settle. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
