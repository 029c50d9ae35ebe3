import type { Profile, VersionEntry } from "../lib/types";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { useProfileStore } from "./useProfileStore";
import { deferred, profile } from "../test/testRecords";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  useProfileStore.setState({ profiles: [], selectedProfileId: null, versions: [], fabricVersions: [], isLoading: false });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

const ids = () => useProfileStore.getState().profiles.map((p) => p.id);
const selected = () => useProfileStore.getState().selectedProfileId;

describe("useProfileStore", () => {
  it("loadProfiles selects the first profile only when nothing is selected", async () => {
    shell.handle("get_profiles", () => [profile("a"), profile("b")]);
    await useProfileStore.getState().loadProfiles();
    expect(ids()).toEqual(["a", "b"]);
    expect(selected()).toBe("a");

    useProfileStore.getState().selectProfile("gone");
    await useProfileStore.getState().loadProfiles();
    expect(selected()).toBe("gone");
    expect(useProfileStore.getState().getSelectedProfile()).toBeNull();

    useProfileStore.setState({ selectedProfileId: null });
    shell.handle("get_profiles", () => []);
    await useProfileStore.getState().loadProfiles();
    expect(selected()).toBeNull();
  });

  it("two loads in flight: the answer that arrives last wins", async () => {
    const first = deferred<Profile[]>();
    const second = deferred<Profile[]>();
    const answers = [first, second];
    shell.handle("get_profiles", () => answers.shift()!.promise);
    const a = useProfileStore.getState().loadProfiles();
    const b = useProfileStore.getState().loadProfiles();
    second.resolve([profile("new")]);
    await b;
    first.resolve([profile("old")]);
    await a;
    expect(ids()).toEqual(["old"]);
  });

  it("a failed load keeps the state", async () => {
    useProfileStore.setState({ profiles: [profile("a")], selectedProfileId: "a" });
    shell.handle("get_profiles", () => {
      throw new Error("x");
    });
    await expect(useProfileStore.getState().loadProfiles()).rejects.toBe("x");
    expect(ids()).toEqual(["a"]);
  });

  it("createProfile sends the record unchanged, reloads and answers the stored profile", async () => {
    const stored = profile("new-id", { name: "Mine" });
    shell.handle("create_profile", () => stored);
    shell.handle("get_profiles", () => [profile("a"), stored]);
    const draft = profile("", { name: "Mine" });
    expect(await useProfileStore.getState().createProfile(draft)).toEqual(stored);
    expect(shell.callsOf("create_profile")[0].args).toEqual({ profile: draft });
    expect(ids()).toEqual(["a", "new-id"]);
  });

  it.each([
    ["createProfile", "create_profile"],
    ["updateProfile", "update_profile"],
  ] as const)("%s that fails rejects with the text and does not reload", async (action, cmd) => {
    shell.handle(cmd, () => {
      throw new Error("Failed to write profiles: denied");
    });
    await expect(useProfileStore.getState()[action](profile("a"))).rejects.toBe("Failed to write profiles: denied");
    expect(shell.callsOf("get_profiles")).toHaveLength(0);
  });

  it("updateProfile sends the profile and reloads", async () => {
    shell.handle("update_profile", () => null);
    shell.handle("get_profiles", () => [profile("a", { name: "Renamed" })]);
    await useProfileStore.getState().updateProfile(profile("a", { name: "Renamed" }));
    expect(shell.callsOf("update_profile")[0].args.profile).toMatchObject({ id: "a", name: "Renamed" });
    expect(useProfileStore.getState().profiles[0].name).toBe("Renamed");
  });

  it.each<[string, string[], string | null, string, string[], string | null]>([
    ["the selected profile moves the selection to the first remaining", ["a", "b", "c"], "b", "b", ["a", "c"], "a"],
    // The selection stays on its own profile when another one is deleted.
    ["another profile keeps the selection", ["a", "b", "c"], "c", "a", ["b", "c"], "c"],
    ["the last profile leaves no selection", ["a"], "a", "a", [], null],
    ["with a vanished selection selects the first remaining", ["a", "b"], "zz", "a", ["b"], "b"],
  ])("deleting %s", async (_name, before, sel, id, after, expected) => {
    useProfileStore.setState({ profiles: before.map((p) => profile(p)), selectedProfileId: sel });
    shell.handle("delete_profile", () => null);
    await useProfileStore.getState().deleteProfile(id);
    expect(shell.callsOf("delete_profile")[0].args).toEqual({ id });
    expect(shell.callsOf("get_profiles")).toHaveLength(0);
    expect(ids()).toEqual(after);
    expect(selected()).toBe(expected);
  });

  it("deleteProfile filters the list held when its command returns", async () => {
    const answer = deferred<null>();
    shell.handle("delete_profile", () => answer.promise);
    useProfileStore.setState({ profiles: [profile("a"), profile("b")], selectedProfileId: "a" });
    const done = useProfileStore.getState().deleteProfile("b");
    useProfileStore.setState({ profiles: [profile("a"), profile("b"), profile("c")] });
    answer.resolve(null);
    await done;
    expect(ids()).toEqual(["a", "c"]);
  });

  it("a failed delete keeps the list and the selection", async () => {
    useProfileStore.setState({ profiles: [profile("a")], selectedProfileId: "a" });
    shell.handle("delete_profile", () => {
      throw new Error("nope");
    });
    await expect(useProfileStore.getState().deleteProfile("a")).rejects.toBe("nope");
    expect(ids()).toEqual(["a"]);
    expect(selected()).toBe("a");
  });

  it("fetchVersions sets the loading flag and keeps the old list on failure", async () => {
    const answer = deferred<VersionEntry[]>();
    shell.handle("fetch_versions", () => answer.promise);
    const done = useProfileStore.getState().fetchVersions();
    expect(useProfileStore.getState().isLoading).toBe(true);
    const entry = { id: "1.21.4", type: "release", url: "u", time: "t", releaseTime: "r", sha1: "s", complianceLevel: 1 };
    answer.resolve([entry]);
    await done;
    expect(useProfileStore.getState()).toMatchObject({ isLoading: false, versions: [entry] });

    shell.handle("fetch_versions", () => {
      throw new Error("Failed to fetch version manifest: x");
    });
    await expect(useProfileStore.getState().fetchVersions()).resolves.toBeUndefined();
    expect(useProfileStore.getState()).toMatchObject({ isLoading: false, versions: [entry] });
  });

  it("fetchFabricVersions sends the game version and empties the list on failure", async () => {
    const loader = { loader: { separator: ".", build: 1, maven: "m", version: "0.16.9", stable: true } };
    shell.handle("fetch_fabric_versions", () => [loader]);
    await useProfileStore.getState().fetchFabricVersions("1.21.4");
    expect(shell.callsOf("fetch_fabric_versions")[0].args).toEqual({ mcVersion: "1.21.4" });
    expect(useProfileStore.getState().fabricVersions).toEqual([loader]);

    shell.handle("fetch_fabric_versions", () => {
      throw new Error("Failed to fetch Fabric versions: x");
    });
    await expect(useProfileStore.getState().fetchFabricVersions("1.0")).resolves.toBeUndefined();
    expect(useProfileStore.getState().fabricVersions).toEqual([]);
  });
});
