import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  fetchProject,
  fetchProjectVersions,
  resolveVersionFields,
  searchFacets,
  searchModrinth,
  versionFields,
} from "./modrinth";
import { installFakeModrinth, type FakeModrinth } from "../test/fakeModrinth";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

describe("search facets", () => {
  it.each([
    ["mod", "fabric", [["versions:1.21.4"], ["project_type:mod"], ["categories:fabric"]]],
    ["mod", "vanilla", [["versions:1.21.4"], ["project_type:mod"]]],
    ["resourcepack", "fabric", [["versions:1.21.4"], ["project_type:resourcepack"]]],
    ["shader", "quilt", [["versions:1.21.4"], ["project_type:shader"]]],
  ] as const)("%s for a %s profile", (type, loader, facets) => {
    expect(searchFacets("1.21.4", type, loader)).toEqual(facets);
  });
});

describe("Modrinth requests", () => {
  let modrinth: FakeModrinth;
  beforeEach(() => {
    modrinth = installFakeModrinth();
    window.__FENRO_ENDPOINTS__ = { modrinth_api: "http://127.0.0.1:9/api/" };
  });
  afterEach(() => {
    delete window.__FENRO_ENDPOINTS__;
  });

  it("searches the configured address with form-encoded keys and no extra headers", async () => {
    modrinth.route("/api/v2/search", { hits: [{ slug: "sodium", title: "Sodium", description: "d", icon_url: "", downloads: 5 }] });
    const spy = vi.fn(modrinth.fetch);
    const hits = await searchModrinth("so dium&x", [["versions:1.21.4"]], 20, spy);
    expect(hits).toEqual([
      { slug: "sodium", title: "Sodium", description: "d", icon_url: null, downloads: 5, project_type: "" },
    ]);
    const url = modrinth.requests[0];
    expect(url.origin + url.pathname).toBe("http://127.0.0.1:9/api/v2/search");
    expect([...url.searchParams]).toEqual([
      ["query", "so dium&x"],
      ["limit", "20"],
      ["facets", '[["versions:1.21.4"]]'],
    ]);
    expect(spy.mock.calls[0][1]).toBeUndefined();
  });

  it.each([
    ["an error status", () => modrinth.route("/api/v2/search", { hits: [{ slug: "x" }] }, 500)],
    ["an answer without hits", () => modrinth.route("/api/v2/search", { error: "x" })],
    ["an unknown path", () => undefined],
  ])("answers an empty list for %s", async (_name, setUp) => {
    setUp();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(searchModrinth("x", [], 15, modrinth.fetch)).resolves.toEqual([]);
  });

  it("answers an empty list when the request itself fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(searchModrinth("x", [], 15, () => Promise.reject(new TypeError("Load failed")))).resolves.toEqual([]);
  });

  it("asks for versions with JSON-array keys, no loader for vanilla, and the slug encoded", async () => {
    modrinth.route("/api/v2/project/a%2Fb/version", [{ id: "v1", version_number: "1.0", files: [], dependencies: [] }]);
    modrinth.route("/api/v2/project/sodium/version", []);
    await fetchProjectVersions("sodium", "1.21.4", "fabric", modrinth.fetch);
    await fetchProjectVersions("sodium", "1.21.4", "vanilla", modrinth.fetch);
    const versions = await fetchProjectVersions("a/b", "1.21.4", "vanilla", modrinth.fetch);
    expect(versions[0].version_number).toBe("1.0");
    const keys = modrinth.requests.map((u) => [u.searchParams.get("game_versions"), u.searchParams.get("loaders")]);
    expect(keys).toEqual([
      ['["1.21.4"]', '["fabric"]'],
      ['["1.21.4"]', "[]"],
      ['["1.21.4"]', "[]"],
    ]);
  });

  // Answers of the wrong shape: read against what the views use.
  it("drops hits that name no project and keeps outside text well-formed", async () => {
    modrinth.route("/api/v2/search", {
      hits: [
        { slug: { id: 1 }, title: "Object slug" },
        { title: "No slug" },
        { slug: "", title: "Empty slug" },
        { slug: "no-title" },
        "not a hit",
        null,
        { slug: "ok", title: "Broken \uD83D title", description: ["x"], icon_url: 5, downloads: "many", project_type: 7 },
      ],
    });
    expect(await searchModrinth("x", [], 20, modrinth.fetch)).toEqual([
      { slug: "ok", title: "Broken \uFFFD title", description: "", icon_url: null, downloads: 0, project_type: "" },
    ]);
  });

  it("drops version entries, files and dependencies whose fields are not texts", async () => {
    modrinth.route("/api/v2/project/sodium/version", [
      {
        id: "v1",
        version_number: "2.0.0\uDE00",
        files: [
          { filename: { x: 1 }, url: "http://x/a.jar", primary: true },
          { filename: "b.jar", url: null },
          { filename: "c.jar", url: "http://x/c.jar", primary: "yes" },
          "not a file",
        ],
        dependencies: [
          { project_id: { id: "P7dR8mSH" }, dependency_type: "required" },
          { project_id: "", dependency_type: "required" },
          { project_id: "AANobbMI", dependency_type: ["required"] },
          { project_id: "P7dR8mSH", dependency_type: "required" },
          { project_id: null, dependency_type: "optional" },
        ],
      },
      { id: 5, version_number: null, files: "none", dependencies: { project_id: "x" } },
      "not a version",
    ]);
    expect(await fetchProjectVersions("sodium", "1.21.4", "fabric", modrinth.fetch)).toEqual([
      {
        id: "v1",
        version_number: "2.0.0\uFFFD",
        files: [{ filename: "c.jar", url: "http://x/c.jar", primary: false }],
        dependencies: [{ project_id: "P7dR8mSH", dependency_type: "required" }],
      },
      { id: "", version_number: "", files: [], dependencies: [] },
    ]);
  });

  it("reads a project's title and description only when they are texts", async () => {
    modrinth.route("/api/v2/project/a", { title: { en: "A" }, description: 12 });
    modrinth.route("/api/v2/project/b", { title: "B\uD83D", description: "About \uDE00" });
    expect(await fetchProject("a", modrinth.fetch)).toEqual({ title: null, description: "" });
    expect(await fetchProject("b", modrinth.fetch)).toEqual({ title: "B\uFFFD", description: "About \uFFFD" });
    modrinth.route("/api/v2/project/c", ["not", "a", "project"]);
    await expect(fetchProject("c", modrinth.fetch)).rejects.toThrow("not a project");
  });
});

describe("version lookup through the back end", () => {
  let shell: FakeShell;
  beforeEach(() => (shell = installFakeShell()));
  afterEach(() => shell.uninstall());

  it("takes the primary file, else the first", () => {
    const files = [
      { filename: "a.jar", url: "http://x/a.jar", primary: false },
      { filename: "b.jar", url: "http://x/b.jar", primary: true },
    ];
    expect(versionFields({ id: "v", files })).toEqual({ version_id: "v", file_name: "b.jar", file_url: "http://x/b.jar" });
    expect(versionFields({ id: "v", files: [files[0]] })).toEqual({ version_id: "v", file_name: "a.jar", file_url: "http://x/a.jar" });
    expect(versionFields({ id: "v", files: [] })).toEqual({ version_id: null, file_name: null, file_url: null });
  });

  it("keeps the file's size and digests when Modrinth gives usable ones", () => {
    const sha1 = "a".repeat(40);
    const sha512 = "B".repeat(128);
    const file = { filename: "s.jar", url: "http://x/s.jar", primary: true };
    const base = { version_id: "v", file_name: "s.jar", file_url: "http://x/s.jar" };
    expect(versionFields({ id: "v", files: [{ ...file, size: 5120, hashes: { sha1, sha512, sha256: "c" } }] })).toEqual({
      ...base,
      file_size: 5120,
      hashes: { sha1, sha512 },
    });
    expect(versionFields({ id: "v", files: [{ ...file, size: 0, hashes: { sha1: "short", sha512 } }] })).toEqual({
      ...base,
      hashes: { sha512 },
    });
    // Nothing usable: the fields are left out, as in lists made before.
    const bare = versionFields({ id: "v", files: [{ ...file, size: -1, hashes: { sha1: 7 } }] });
    expect(bare).toEqual(base);
    expect(Object.keys(bare)).toEqual(["version_id", "file_name", "file_url"]);
  });

  it("passes the profile's loader for mods only, and gives no fields on failure", async () => {
    shell.handle("resolve_modrinth_version", (args) => {
      if (args.slug === "gone") throw new Error("No compatible version found");
      return { id: "v1", files: [{ filename: "f.zip", url: "http://x/f.zip", primary: true }] };
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await resolveVersionFields("sodium", "1.21.4", "fabric", "mod")).toEqual({
      version_id: "v1",
      file_name: "f.zip",
      file_url: "http://x/f.zip",
    });
    await resolveVersionFields("faithful", "1.21.4", "fabric", "resourcepack");
    await resolveVersionFields("complementary", "1.21.4", "fabric", "shader");
    expect(await resolveVersionFields("gone", "1.21.4", "fabric", "mod")).toEqual({
      version_id: null,
      file_name: null,
      file_url: null,
    });
    expect(shell.callsOf("resolve_modrinth_version").map((c) => c.args)).toEqual([
      { slug: "sodium", mcVersion: "1.21.4", loaderType: "fabric" },
      { slug: "faithful", mcVersion: "1.21.4", loaderType: "vanilla" },
      { slug: "complementary", mcVersion: "1.21.4", loaderType: "vanilla" },
      { slug: "gone", mcVersion: "1.21.4", loaderType: "fabric" },
    ]);
  });
});
