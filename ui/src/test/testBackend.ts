// A small back end for the instance pages' unit tests, over the fake shell:
// resource lists per profile kept in memory, and a version lookup that the
// test can hold or fail per slug.
import type { FakeShell } from "./fakeShell";
import type { InstanceResource, ModrinthVersion, Profile, Settings } from "../lib/types";
import { deferred } from "./testRecords";

export interface TestBackend {
  lists: Map<string, InstanceResource[]>;
  profiles: Profile[];
  settings: Settings;
  /** Slugs whose lookup fails with "No compatible version found". */
  missing: Set<string>;
  /** Holds the lookup of a slug until the returned function is called. */
  holdLookup(slug: string): () => void;
  /** Holds the next save until the returned function is called. */
  holdNextSave(): () => void;
  /** While set, every save fails with this text and nothing is written. */
  saveFailure: string | null;
  /** The lists written, in order, per call. */
  saves(): { profileId: string; resources: InstanceResource[] }[];
}

export function version(slug: string): ModrinthVersion {
  return {
    id: `${slug}-version-id`,
    files: [
      { filename: `${slug}-extra.jar`, url: `http://cdn.test/${slug}/extra.jar`, primary: false },
      { filename: `${slug}.jar`, url: `http://cdn.test/${slug}.jar`, primary: true },
    ],
  };
}

export function installBackend(shell: FakeShell, profiles: Profile[] = []): TestBackend {
  const lists = new Map<string, InstanceResource[]>();
  const missing = new Set<string>();
  const held = new Map<string, Promise<void>>();
  let saveHold: Promise<void> | null = null;
  const backend: TestBackend = {
    lists,
    profiles,
    settings: {
      default_memory_mb: 4096,
      download_threads: 8,
      close_on_launch: false,
      show_console: false,
      java_paths: [],
      standard_packages: [],
    },
    missing,
    saveFailure: null,
    holdLookup(slug) {
      const d = deferred<void>();
      held.set(slug, d.promise);
      return () => d.resolve();
    },
    holdNextSave() {
      const d = deferred<void>();
      saveHold = d.promise;
      return () => d.resolve();
    },
    saves: () =>
      shell.callsOf("save_instance_resources").map((c) => c.args as { profileId: string; resources: InstanceResource[] }),
  };
  shell.handle("get_instance_resources", (args) => lists.get(args.profileId as string) ?? []);
  shell.handle("save_instance_resources", async (args) => {
    const hold = saveHold;
    saveHold = null;
    if (hold) await hold;
    if (backend.saveFailure !== null) throw new Error(backend.saveFailure);
    lists.set(args.profileId as string, args.resources as InstanceResource[]);
    return null;
  });
  shell.handle("resolve_modrinth_version", async (args) => {
    const slug = args.slug as string;
    await held.get(slug);
    if (missing.has(slug)) throw new Error("No compatible version found");
    return version(slug);
  });
  shell.handle("get_settings", () => backend.settings);
  shell.handle("fetch_versions", () => [
    { id: "24w14a", type: "snapshot", url: "", time: "", releaseTime: "", sha1: "", complianceLevel: null },
    { id: "1.21.4", type: "release", url: "", time: "", releaseTime: "", sha1: "", complianceLevel: null },
    { id: "1.20.1", type: "release", url: "", time: "", releaseTime: "", sha1: "", complianceLevel: null },
  ]);
  shell.handle("fetch_fabric_versions", () => [
    { loader: { separator: ".", build: 10, maven: "m", version: "0.16.10", stable: false } },
    { loader: { separator: ".", build: 9, maven: "m", version: "0.16.9", stable: true } },
  ]);
  shell.handle("get_profiles", () => backend.profiles);
  shell.handle("update_profile", (args) => {
    const p = args.profile as Profile;
    backend.profiles = backend.profiles.map((q) => (q.id === p.id ? p : q));
    return null;
  });
  shell.handle("create_profile", (args) => {
    const p = { ...(args.profile as Profile), id: `new-${backend.profiles.length + 1}`, created: "2026-12-17T00:00:00Z" };
    backend.profiles = [...backend.profiles, p];
    return p;
  });
  shell.handle("delete_profile", (args) => {
    backend.profiles = backend.profiles.filter((p) => p.id !== args.id);
    return null;
  });
  return backend;
}
