import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, configure, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { InstanceDetail } from "./InstanceDetail";
import { installBackend, type TestBackend } from "../../test/testBackend";
import { installFakeModrinth, type FakeModrinth } from "../../test/fakeModrinth";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import { renderPage } from "../../test/renderPage";
import { profile } from "../../test/testRecords";
import type { InstanceResource, Profile } from "../../lib/types";
import { useProfileStore } from "../../stores/useProfileStore";

// Searches wait 400 ms before they are sent; give a loaded machine room beyond that.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 30_000 });

const hit = (slug: string, title = slug) => ({
  slug,
  title,
  description: `${title} description`,
  icon_url: null,
  downloads: 1234,
  project_type: "mod",
});

const entry = (slug: string, extra: Partial<InstanceResource> = {}): InstanceResource => ({
  slug,
  title: slug,
  icon_url: null,
  resource_type: "mod",
  enabled: true,
  version_id: null,
  file_name: null,
  file_url: null,
  ...extra,
});

let shell: FakeShell;
let backend: TestBackend;
let modrinth: FakeModrinth;

function show(p: Profile) {
  const onBack = vi.fn();
  renderPage(<InstanceDetail profile={p} onBack={onBack} />);
  return onBack;
}

const searches = () => modrinth.requests.filter((u) => u.pathname === "/v2/search");
const rows = () => screen.queryAllByTestId("resource-row");

async function openSearch(text: string) {
  if (!screen.queryByTestId("search-panel")) fireEvent.click(screen.getByTestId("toggle-search"));
  const input = within(screen.getByTestId("search-panel")).getByRole("textbox");
  expect(input).toHaveFocus();
  fireEvent.change(input, { target: { value: text } });
  return input;
}

beforeEach(() => {
  shell = installFakeShell();
  backend = installBackend(shell);
  modrinth = installFakeModrinth();
  vi.stubGlobal("fetch", modrinth.fetch);
  window.__FENRO_ENDPOINTS__ = { modrinth_api: "http://modrinth.test" };
  modrinth.route("/v2/search", (url: URL) => {
    const q = url.searchParams.get("query") ?? "";
    if (q === "two") return { hits: [hit("sodium", "Sodium"), hit("lithium", "Lithium")] };
    if (q === "Iris Shaders") return { hits: [hit("iris", "Iris Shaders")] };
    if (q === "Sodium") return { hits: [hit("sodium", "Sodium")] };
    return { hits: [hit(`${q}-hit`, `${q} hit`)] };
  });
  useProfileStore.setState({ versions: [], fabricVersions: [] });
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  shell.uninstall();
  vi.unstubAllGlobals();
  delete window.__FENRO_ENDPOINTS__;
  vi.restoreAllMocks();
});

describe("instance view", () => {
  it("opens an instance without resources.json with the empty card on every tab", async () => {
    show(profile("p1", { loader_type: "fabric" }));
    await waitFor(() => expect(screen.getByTestId("no-resources")).toHaveTextContent("No Mods installed"));
    expect(screen.getByTestId("no-resources")).toHaveTextContent('Click "Add Mods" to search Modrinth');
    fireEvent.click(screen.getByText("Texture Packs"));
    expect(screen.getByTestId("no-resources")).toHaveTextContent("No Texture Packs installed");
    fireEvent.click(screen.getByText("Shaders"));
    expect(screen.getByTestId("no-resources")).toHaveTextContent("No Shaders installed");
    expect(shell.callsOf("get_instance_resources")).toEqual([{ cmd: "get_instance_resources", args: { profileId: "p1" } }]);
    expect(shell.callsOf("fetch_versions")).toHaveLength(1);
    expect(shell.callsOf("fetch_fabric_versions")[0].args).toEqual({ mcVersion: "1.21.4" });
  });

  it("sends one search 400 ms after the last keystroke, with the tab's facets", async () => {
    show(profile("p1", { loader_type: "fabric" }));
    await waitFor(() => expect(shell.callsOf("get_instance_resources")).toHaveLength(1));
    fireEvent.click(screen.getByTestId("toggle-search"));
    const input = within(screen.getByTestId("search-panel")).getByRole("textbox");
    expect(input).toHaveAttribute("placeholder", "Search Mods...");
    for (const text of ["s", "so", "sod"]) fireEvent.change(input, { target: { value: text } });
    await waitFor(() => expect(screen.getByText("sod hit")).toBeInTheDocument());
    expect(searches()).toHaveLength(1);
    const url = searches()[0];
    expect(url.searchParams.get("query")).toBe("sod");
    expect(url.searchParams.get("limit")).toBe("20");
    expect(JSON.parse(url.searchParams.get("facets")!)).toEqual([
      ["versions:1.21.4"],
      ["project_type:mod"],
      ["categories:fabric"],
    ]);
    expect(screen.getByText("1.2K")).toBeInTheDocument();

    // Spaces only clear the results without a request.
    fireEvent.change(input, { target: { value: "   " } });
    await waitFor(() => expect(screen.queryByText("sod hit")).toBeNull());
    await new Promise((r) => setTimeout(r, 450));
    expect(searches()).toHaveLength(1);
  });

  it("searches a vanilla instance's mods and every texture pack without a loader facet", async () => {
    show(profile("p1", { loader_type: "vanilla" }));
    await openSearch("a");
    await waitFor(() => expect(searches()).toHaveLength(1));
    fireEvent.click(screen.getByText("Texture Packs"));
    await openSearch("b");
    await waitFor(() => expect(searches()).toHaveLength(2));
    expect(searches().map((u) => JSON.parse(u.searchParams.get("facets")!))).toEqual([
      [["versions:1.21.4"], ["project_type:mod"]],
      [["versions:1.21.4"], ["project_type:resourcepack"]],
    ]);
  });

  it("drops a search answer that arrives after a tab switch or a newer search", async () => {
    show(profile("p1"));
    const release = modrinth.hold("/v2/search");
    await openSearch("old");
    await waitFor(() => expect(searches()).toHaveLength(1));
    fireEvent.click(screen.getByText("Shaders"));
    release();
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText("old hit")).toBeNull();

    const releaseFirst = modrinth.hold("/v2/search");
    const input = await openSearch("first");
    await waitFor(() => expect(searches()).toHaveLength(2));
    modrinth.hold("/v2/search");
    fireEvent.change(input, { target: { value: "second" } });
    await waitFor(() => expect(searches()).toHaveLength(3));
    releaseFirst();
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText("first hit")).toBeNull();
    expect(screen.getByText("Searching...")).toBeInTheDocument();
  });

  it("adds a hit whose lookup fails with no version fields, and one that resolves with its primary file", async () => {
    backend.missing.add("gone-hit");
    show(profile("p1", { loader_type: "fabric" }));
    await openSearch("gone");
    fireEvent.click(await screen.findByRole("button", { name: "Add" }));
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(rows()[0]).toHaveTextContent(/^gone hitEnabled$/);
    await openSearch("good");
    await waitFor(() => expect(screen.getByText("good hit")).toBeInTheDocument());
    fireEvent.click(within(screen.getByText("good hit").closest("[data-testid=search-hit]") as HTMLElement).getByRole("button", { name: "Add" }));
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()[1]).toHaveTextContent("good-hit"); // first 8 characters of the version id
    await waitFor(() => expect(backend.lists.get("p1")).toHaveLength(2));
    expect(backend.lists.get("p1")).toEqual([
      entry("gone-hit", { title: "gone hit" }),
      entry("good-hit", {
        title: "good hit",
        version_id: "good-hit-version-id",
        file_name: "good-hit.jar",
        file_url: "http://cdn.test/good-hit.jar",
      }),
    ]);
    expect(shell.callsOf("resolve_modrinth_version").map((c) => c.args.loaderType)).toEqual(["fabric", "fabric"]);
  });

  it("saves both of two quick adds, one write at a time, the last with both", async () => {
    show(profile("p1"));
    await openSearch("two");
    await waitFor(() => expect(screen.getByText("Lithium")).toBeInTheDocument());
    const releaseSodium = backend.holdLookup("sodium");
    const releaseFirstSave = backend.holdNextSave();
    const addOf = (slug: string) =>
      within(document.querySelector(`[data-testid=search-hit][data-slug=${slug}]`) as HTMLElement).getByRole("button");
    fireEvent.click(addOf("sodium"));
    fireEvent.click(addOf("lithium"));
    // Lithium's lookup answers first; Sodium's answer merges into the list that holds it.
    await waitFor(() => expect(backend.saves()).toHaveLength(1));
    releaseSodium();
    await waitFor(() => expect(rows()).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.saves()).toHaveLength(1);
    releaseFirstSave();
    await waitFor(() => expect(backend.saves()).toHaveLength(2));
    expect(backend.saves().map((s) => s.resources.map((r) => r.slug))).toEqual([["lithium"], ["lithium", "sodium"]]);
    await waitFor(() => expect(backend.lists.get("p1")?.map((r) => r.slug)).toEqual(["lithium", "sodium"]));
    // The hits now offer removal.
    expect(addOf("sodium")).toHaveAccessibleName("Remove");
  });

  it("disables, enables and removes an entry, saving the whole list each time", async () => {
    backend.lists.set("p1", [entry("a"), entry("b", { version_id: "0123456789" })]);
    show(profile("p1"));
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(rows()[1]).toHaveTextContent("01234567");
    expect(rows()[1]).not.toHaveTextContent("012345678");
    fireEvent.click(within(rows()[0]).getByTitle("Disable"));
    await waitFor(() => expect(backend.lists.get("p1")![0].enabled).toBe(false));
    expect(backend.lists.get("p1")![1].enabled).toBe(true);
    expect(rows()[0]).toHaveStyle({ opacity: "0.5" });
    expect(rows()[0]).toHaveTextContent("Disabled");
    fireEvent.click(within(rows()[0]).getByTitle("Enable"));
    await waitFor(() => expect(backend.lists.get("p1")![0].enabled).toBe(true));
    fireEvent.click(within(rows()[1]).getByTitle("Remove"));
    await waitFor(() => expect(backend.lists.get("p1")!.map((r) => r.slug)).toEqual(["a"]));
    expect(screen.queryByTestId("mod-info")).toBeNull();
  });

  it("never writes over a list it could not read", async () => {
    shell.handle("get_instance_resources", () => {
      throw new Error("expected value at line 1 column 1");
    });
    show(profile("p1"));
    await waitFor(() => expect(screen.getByTestId("install-standards")).toBeDisabled());
    await openSearch("x");
    const add = await screen.findByRole("button", { name: "Add" });
    expect(add).toBeDisabled();
    fireEvent.click(add);
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.saves()).toHaveLength(0);
  });

  it("installs standards one after the other, skipping titles already there in any case", async () => {
    backend.lists.set("p1", [entry("sodium-old", { title: "sodium" })]);
    backend.settings.standard_packages = [
      { title: "Sodium", resource_type: "mod" },
      { title: "Faithful", resource_type: "resourcepack" },
      { title: "Iris Shaders", resource_type: "mod" },
    ];
    const releaseIris = backend.holdLookup("iris");
    show(profile("p1", { loader_type: "fabric" }));
    await waitFor(() => expect(rows()).toHaveLength(1));
    const button = screen.getByTestId("install-standards");
    fireEvent.click(button);
    await waitFor(() => expect(button).toHaveTextContent("Installing... (2/2)"));
    expect(button).toBeDisabled();
    releaseIris();
    await waitFor(() => expect(button).toHaveTextContent("Standards installed!"));
    expect(searches().map((u) => [u.searchParams.get("query"), u.searchParams.get("limit")])).toEqual([["Iris Shaders", "1"]]);
    expect(backend.lists.get("p1")?.map((r) => [r.slug, r.resource_type, r.enabled])).toEqual([
      ["sodium-old", "mod", true],
      ["iris", "mod", true],
    ]);
    await waitFor(() => expect(button).toHaveTextContent("Install Standards"), { timeout: 3000 });
    expect(button).toBeEnabled();
  });

  it("ends a run for a type without packages at once, with no change", async () => {
    backend.settings.standard_packages = [{ title: "Sodium", resource_type: "mod" }];
    show(profile("p1"));
    await waitFor(() => expect(shell.callsOf("get_instance_resources")).toHaveLength(1));
    fireEvent.click(screen.getByText("Shaders"));
    fireEvent.click(screen.getByTestId("install-standards"));
    await waitFor(() => expect(shell.callsOf("get_settings")).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.getByTestId("install-standards")).toHaveTextContent("Install Standards");
    expect(backend.saves()).toHaveLength(0);
    expect(searches()).toHaveLength(0);
  });

  it("resolves texture packs and shaders without a loader", async () => {
    backend.settings.standard_packages = [{ title: "Sodium", resource_type: "shader" }];
    show(profile("p1", { loader_type: "fabric" }));
    await waitFor(() => expect(shell.callsOf("get_instance_resources")).toHaveLength(1));
    fireEvent.click(screen.getByText("Shaders"));
    fireEvent.click(screen.getByTestId("install-standards"));
    await waitFor(() => expect(backend.saves()).toHaveLength(1));
    expect(shell.callsOf("resolve_modrinth_version")[0].args).toEqual({ slug: "sodium", mcVersion: "1.21.4", loaderType: "vanilla" });
    expect(backend.lists.get("p1")![0].resource_type).toBe("shader");
  });

  it("shows a project's description, version and dependency names, as text, leaving out malformed ones", async () => {
    backend.lists.set("p1", [entry("sodium", { title: "Sodium" })]);
    modrinth.route("/v2/project/sodium", { description: "<img src=x onerror=alert(1)>Fast" });
    modrinth.route("/v2/project/sodium/version", [
      {
        id: "v",
        version_number: "0.6.0",
        files: [],
        dependencies: [
          { project_id: "P_API", dependency_type: "required" },
          { project_id: "P_OPT", dependency_type: "optional" },
          // An object where a text belongs is left out; rendered, it would take the whole page down.
          { project_id: { id: "P_API", nested: [1] }, dependency_type: "required" },
          { project_id: "P_GONE", dependency_type: "required" },
        ],
      },
    ]);
    modrinth.route("/v2/project/P_API", { title: "Fabric API" });
    show(profile("p1", { loader_type: "vanilla" }));
    await waitFor(() => expect(rows()).toHaveLength(1));
    fireEvent.click(rows()[0]);
    const dialog = await screen.findByTestId("mod-info");
    await waitFor(() => expect(screen.getByTestId("mod-dependencies")).toHaveTextContent("Fabric APIP_GONE"));
    expect(screen.getByTestId("mod-description")).toHaveTextContent("<img src=x onerror=alert(1)>Fast");
    expect(document.querySelector("[data-testid=mod-description] img")).toBeNull();
    expect(screen.getByTestId("mod-version")).toHaveTextContent("0.6.0");
    const versionUrl = modrinth.requests.find((u) => u.pathname.endsWith("/version"))!;
    expect(versionUrl.searchParams.get("loaders")).toBe("[]");
    expect(versionUrl.searchParams.get("game_versions")).toBe('["1.21.4"]');
    expect(dialog).toBeInTheDocument();
    // The first button reads the state a click gives; it toggles and closes.
    fireEvent.click(screen.getByRole("button", { name: "Disabled" }));
    expect(screen.queryByTestId("mod-info")).toBeNull();
    await waitFor(() => expect(backend.lists.get("p1")![0].enabled).toBe(false));
  });

  it("saves a title with a lone surrogate with U+FFFD in its place, and the next change too", async () => {
    modrinth.route("/v2/search", { hits: [hit("broken", "Broken \uD83D title")] });
    show(profile("p1"));
    await openSearch("broken");
    fireEvent.click(await screen.findByRole("button", { name: "Add" }));
    await waitFor(() => expect(backend.lists.get("p1")).toHaveLength(1));
    expect(backend.lists.get("p1")![0].title).toBe("Broken \uFFFD title");
    expect(rows()[0]).toHaveTextContent("Broken \uFFFD title");
    fireEvent.click(within(rows()[0]).getByTitle("Disable"));
    await waitFor(() => expect(backend.lists.get("p1")![0].enabled).toBe(false));
    expect(screen.queryByTestId("resources-save-error")).toBeNull();
  });

  it("shows a failed save, and the next change is written all the same", async () => {
    backend.lists.set("p1", [entry("a"), entry("b")]);
    backend.saveFailure = "Write error: No space left on device (os error 28)";
    show(profile("p1"));
    await waitFor(() => expect(rows()).toHaveLength(2));
    fireEvent.click(within(rows()[0]).getByTitle("Disable"));
    expect(await screen.findByTestId("resources-save-error")).toHaveTextContent(
      "Write error: No space left on device (os error 28)",
    );
    expect(backend.lists.get("p1")![0].enabled).toBe(true);

    backend.saveFailure = null;
    fireEvent.click(within(rows()[1]).getByTitle("Remove"));
    await waitFor(() => expect(backend.lists.get("p1")).toEqual([entry("a", { enabled: false })]));
    await waitFor(() => expect(screen.queryByTestId("resources-save-error")).toBeNull());
  });

  it("shows no dependencies for a project without required ones", async () => {
    backend.lists.set("p1", [entry("lone")]);
    modrinth.route("/v2/project/lone/version", [{ id: "v", version_number: "1", files: [], dependencies: [] }]);
    modrinth.route("/v2/project/lone", { description: "d" });
    show(profile("p1"));
    await waitFor(() => expect(rows()).toHaveLength(1));
    fireEvent.click(within(rows()[0]).getByTitle("Info"));
    await waitFor(() => expect(screen.getByTestId("mod-version")).toHaveTextContent("1"));
    expect(screen.getByText("No dependencies")).toBeInTheDocument();
    const url = modrinth.requests.find((u) => u.pathname.endsWith("/version"))!;
    expect(url.searchParams.get("loaders")).toBe('["fabric"]');
  });

  it("saves the settings tab's copy, an empty Java field as none, and the card follows", async () => {
    const p = profile("p1", { loader_type: "fabric", loader_version: "0.16.9", java_path: "/usr/bin/java", name: "Old" });
    backend.profiles = [p];
    show(p);
    fireEvent.click(screen.getByText("Settings"));
    const panel = await screen.findByTestId("instance-settings");
    fireEvent.change(within(panel).getByLabelText("Instance Name"), { target: { value: "New name" } });
    fireEvent.change(within(panel).getByLabelText("Java Version"), { target: { value: "" } });
    fireEvent.click(within(panel).getByText("Forge"));
    fireEvent.click(within(panel).getByText("Save Changes"));
    await waitFor(() => expect(within(panel).getByText("Settings saved")).toBeInTheDocument());
    expect(shell.callsOf("update_profile")[0].args.profile).toEqual({
      ...p,
      name: "New name",
      java_path: null,
      loader_type: "forge",
      loader_version: null,
    });
    expect(screen.getByTestId("instance-name")).toHaveTextContent("New name");
    expect(screen.getByTestId("instance-version")).toHaveTextContent("1.21.4 \u2022 Forge");
    expect(shell.callsOf("get_profiles")).toHaveLength(1);
    await waitFor(() => expect(within(panel).getByText("Save Changes")).toBeInTheDocument(), { timeout: 3000 });
  });

  it("shows a refused settings save and reads the profiles again", async () => {
    shell.handle("update_profile", () => {
      throw new Error("Failed to write profiles: disk full");
    });
    show(profile("p1"));
    fireEvent.click(screen.getByText("Settings"));
    fireEvent.click(await screen.findByText("Save Changes"));
    expect(await screen.findByRole("alert")).toHaveTextContent("Failed to write profiles: disk full");
    await waitFor(() => expect(shell.callsOf("get_profiles")).toHaveLength(1));
    expect(screen.getByText("Save Changes")).toBeEnabled();
  });

  it("shows the playtime and goes back", async () => {
    const onBack = show(profile("p1", { total_playtime: 125, memory_mb: 6144 }));
    const card = screen.getByTestId("instance-card");
    expect(card).toHaveTextContent("6144MB");
    expect(card).toHaveTextContent("2h 5m");
    fireEvent.click(screen.getByText("Back to Instances"));
    expect(onBack).toHaveBeenCalledOnce();
    await act(async () => {});
  });
});
