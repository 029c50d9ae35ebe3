import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configure, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { ProfilesPage, newProfile } from "./ProfilesPage";
import { installBackend, type TestBackend } from "../test/testBackend";
import { installFakeModrinth, type FakeModrinth } from "../test/fakeModrinth";
import { ICON_TOO_LARGE } from "../components/profiles/IconPicker";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { renderPage } from "../test/renderPage";
import { deferred, profile } from "../test/testRecords";
import type { InstanceResource, Profile } from "../lib/types";
import { useProfileStore } from "../stores/useProfileStore";

// Searches wait 400 ms before they are sent; give a loaded machine room beyond that.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 30_000 });

let shell: FakeShell;
let backend: TestBackend;
let modrinth: FakeModrinth;

const hit = (slug: string) => ({ slug, title: `${slug} title`, description: "", icon_url: `http://img.test/${slug}.png`, downloads: 7, project_type: "mod" });

function showPage() {
  renderPage(<ProfilesPage />);
}

const cards = () => screen.queryAllByTestId("profile-card");
const cardOf = (id: string) => document.querySelector(`[data-profile-id="${id}"]`) as HTMLElement;
const editor = () => screen.getByTestId("profile-editor");

beforeEach(() => {
  shell = installFakeShell();
  backend = installBackend(shell, [profile("a", { name: "Alpha" }), profile("b", { name: "Beta", loader_type: "vanilla" })]);
  modrinth = installFakeModrinth();
  modrinth.route("/v2/search", (url: URL) => ({ hits: [hit(`${url.searchParams.get("query")}`)] }));
  vi.stubGlobal("fetch", modrinth.fetch);
  window.__FENRO_ENDPOINTS__ = { modrinth_api: "http://modrinth.test" };
  useProfileStore.setState({ profiles: [], selectedProfileId: null, versions: [], fabricVersions: [] });
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  shell.uninstall();
  vi.unstubAllGlobals();
  delete window.__FENRO_ENDPOINTS__;
  vi.restoreAllMocks();
});

describe("new profile defaults", () => {
  it("takes the first release of the list, else 1.21.4", () => {
    expect(newProfile([]).mc_version).toBe("1.21.4");
    const v = (id: string, type: string) => ({ id, type, url: "", time: "", releaseTime: "", sha1: "", complianceLevel: null });
    const p = newProfile([v("24w14a", "snapshot"), v("1.21.3", "release"), v("1.21.4", "release")]);
    expect(p).toMatchObject({ id: "", name: "New Instance", icon: "sword", mc_version: "1.21.3", loader_type: "vanilla", memory_mb: 4096 });
    expect([p.loader_version, p.java_path, p.last_played, p.resolution_width, p.resolution_height]).toEqual([null, null, null, 854, 480]);
  });
});

describe("instances page", () => {
  it("lists the profiles, names as text, with the loader after the version", async () => {
    backend.profiles = [profile("x", { name: '<img src=x onerror="window.hacked=1">', loader_type: "fabric" })];
    showPage();
    await waitFor(() => expect(cards()).toHaveLength(1));
    expect(cards()[0]).toHaveTextContent('<img src=x onerror="window.hacked=1">');
    expect(cards()[0]).toHaveTextContent("1.21.4 + fabric");
    expect(cards()[0].querySelectorAll("img")).toHaveLength(0);
    expect(cardOf("x").style.borderColor).not.toBe("");
  });

  it("creates a profile with two picks: the list holds exactly those, enabled", async () => {
    showPage();
    await waitFor(() => expect(cards()).toHaveLength(2));
    fireEvent.click(screen.getByText("New Instance"));
    expect(within(editor()).getByLabelText("Name")).toHaveValue("New Instance");
    await waitFor(() => expect(within(editor()).getByLabelText("Minecraft Version")).toHaveValue("1.21.4"));
    fireEvent.change(within(editor()).getByLabelText("Name"), { target: { value: "Fresh" } });
    fireEvent.click(within(editor()).getByText("Fabric"));
    const search = within(editor()).getByPlaceholderText("Search Mods...");
    fireEvent.change(search, { target: { value: "sodium" } });
    fireEvent.click(await within(editor()).findByRole("button", { name: "Add" }));
    fireEvent.click(within(editor()).getByText("Texture Packs"));
    expect(within(editor()).getByText("Mods (1)")).toBeInTheDocument();
    fireEvent.change(within(editor()).getByPlaceholderText("Search Texture Packs..."), { target: { value: "faithful" } });
    fireEvent.click(await within(editor()).findByRole("button", { name: "Add" }));
    fireEvent.click(within(editor()).getByText("Create"));
    await waitFor(() => expect(screen.queryByTestId("profile-editor")).toBeNull());
    const created = shell.callsOf("create_profile")[0].args.profile as Profile;
    expect(created).toMatchObject({ id: "", name: "Fresh", loader_type: "fabric", mc_version: "1.21.4" });
    expect(backend.saves()).toHaveLength(1);
    const saved = backend.lists.get("new-3") as InstanceResource[];
    expect(saved.map((r) => [r.slug, r.resource_type, r.enabled, r.version_id])).toEqual([
      ["sodium", "mod", true, "sodium-version-id"],
      ["faithful", "resourcepack", true, "faithful-version-id"],
    ]);
    expect(shell.callsOf("resolve_modrinth_version").map((c) => c.args.loaderType)).toEqual(["fabric", "vanilla"]);
    await waitFor(() => expect(cards()).toHaveLength(3));
  });

  it("searches mods for a vanilla profile without a loader facet and adds a project once across tabs", async () => {
    showPage();
    fireEvent.click(screen.getByText("New Instance"));
    fireEvent.change(within(editor()).getByPlaceholderText("Search Mods..."), { target: { value: "iris" } });
    fireEvent.click(await within(editor()).findByRole("button", { name: "Add" }));
    fireEvent.click(within(editor()).getByText("Shaders"));
    fireEvent.change(within(editor()).getByPlaceholderText("Search Shaders..."), { target: { value: "iris" } });
    // Already picked in the mods tab: the hit offers removal, not a second add.
    expect(await within(editor()).findByRole("button", { name: "Remove" })).toBeInTheDocument();
    const search = modrinth.requests.filter((u) => u.pathname === "/v2/search");
    expect(search[0].searchParams.get("limit")).toBe("15");
    expect(JSON.parse(search[0].searchParams.get("facets")!)).toEqual([["versions:1.21.4"], ["project_type:mod"]]);
    expect(within(editor()).getByText("Mods (1)")).toBeInTheDocument();
    expect(within(editor()).getByText("Shaders")).toBeInTheDocument();
  });

  it("edits a profile: a pick the instance has leaves its list unchanged; loader switches clear the loader version", async () => {
    backend.profiles = [profile("a", { name: "Alpha", loader_type: "fabric", loader_version: "0.16.9" })];
    backend.lists.set("a", [{ slug: "present", title: "P", icon_url: null, resource_type: "mod", enabled: false, version_id: null, file_name: null, file_url: null }]);
    showPage();
    await waitFor(() => expect(cards()).toHaveLength(1));
    fireEvent.click(within(cardOf("a")).getByTitle("Edit"));
    expect(screen.getByText("Edit Instance")).toBeInTheDocument();
    await waitFor(() => expect(within(editor()).getByLabelText("Fabric Version")).toHaveValue("0.16.9"));
    expect([...within(editor()).getByLabelText("Fabric Version").querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "Latest Stable",
      "0.16.10 ",
      "0.16.9 (stable)",
    ]);
    fireEvent.click(within(editor()).getByText("Forge"));
    expect(within(editor()).queryByLabelText("Fabric Version")).toBeNull();
    const fabricFetches = shell.callsOf("fetch_fabric_versions").length;
    fireEvent.click(within(editor()).getByText("Fabric"));
    await waitFor(() => expect(shell.callsOf("fetch_fabric_versions")).toHaveLength(fabricFetches + 1));
    expect(within(editor()).getByLabelText("Fabric Version")).toHaveValue("");
    fireEvent.change(within(editor()).getByLabelText(/Memory/), { target: { value: "8192" } });
    expect(within(editor()).getByText("Memory: 8192MB")).toBeInTheDocument();
    fireEvent.change(within(editor()).getByPlaceholderText("Search Mods..."), { target: { value: "present" } });
    fireEvent.click(await within(editor()).findByRole("button", { name: "Add" }));
    fireEvent.click(within(editor()).getByText("Save"));
    await waitFor(() => expect(screen.queryByTestId("profile-editor")).toBeNull());
    expect(shell.callsOf("update_profile")[0].args.profile).toMatchObject({ id: "a", loader_type: "fabric", loader_version: null, memory_mb: 8192 });
    expect(backend.saves()).toHaveLength(0);
    expect(shell.callsOf("resolve_modrinth_version")).toHaveLength(0);
  });

  it("disables Create while saving and shows a refused create, reloading the list", async () => {
    const answer = deferred<Profile>();
    shell.handle("create_profile", () => answer.promise);
    showPage();
    await waitFor(() => expect(cards()).toHaveLength(2));
    const loadsBefore = shell.callsOf("get_profiles").length;
    fireEvent.click(screen.getByText("New Instance"));
    fireEvent.click(within(editor()).getByText("Create"));
    await waitFor(() => expect(within(editor()).getByTestId("editor-save")).toBeDisabled());
    fireEvent.click(within(editor()).getByTestId("editor-save"));
    answer.reject(new Error("Failed to write profiles: Permission denied"));
    expect(await within(editor()).findByRole("alert")).toHaveTextContent("Failed to write profiles: Permission denied");
    expect(within(editor()).getByTestId("editor-save")).toBeEnabled();
    expect(shell.callsOf("create_profile")).toHaveLength(1);
    await waitFor(() => expect(shell.callsOf("get_profiles")).toHaveLength(loadsBefore + 1));
  });

  it("refuses an icon above 1 MiB with a message and takes a smaller one as a data address", async () => {
    showPage();
    fireEvent.click(screen.getByText("New Instance"));
    const input = within(editor()).getByTestId("icon-file") as HTMLInputElement;
    expect(input.accept).toBe("image/*");
    const big = new File([new Uint8Array(1024 * 1024 + 1)], "big.png", { type: "image/png" });
    fireEvent.change(input, { target: { files: [big] } });
    expect(within(editor()).getByRole("alert")).toHaveTextContent(ICON_TOO_LARGE);
    const small = new File([new Uint8Array([1, 2, 3])], "small.png", { type: "image/png" });
    fireEvent.change(input, { target: { files: [small] } });
    await waitFor(() => expect(within(editor()).queryByRole("alert")).toBeNull());
    await waitFor(() => expect(editor().querySelector("[data-icon=image] img")).toHaveAttribute("src", "data:image/png;base64,AQID"));
    fireEvent.click(within(editor()).getByText("Create"));
    await waitFor(() => expect(shell.callsOf("create_profile")).toHaveLength(1));
    expect((shell.callsOf("create_profile")[0].args.profile as Profile).icon).toBe("data:image/png;base64,AQID");
  });

  it("deletes at once; the selection stays on its own profile, or moves to the first left", async () => {
    backend.profiles = [profile("a"), profile("b"), profile("c")];
    showPage();
    await waitFor(() => expect(cards()).toHaveLength(3));
    useProfileStore.setState({ selectedProfileId: "b" });
    fireEvent.click(within(cardOf("c")).getByTitle("Delete"));
    await waitFor(() => expect(cards()).toHaveLength(2));
    expect(shell.callsOf("delete_profile")[0].args).toEqual({ id: "c" });
    expect(useProfileStore.getState().selectedProfileId).toBe("b");
    fireEvent.click(within(cardOf("b")).getByTitle("Delete"));
    await waitFor(() => expect(cards()).toHaveLength(1));
    expect(useProfileStore.getState().selectedProfileId).toBe("a");
  });

  it("imports through the open dialog and reloads; a cancel does nothing", async () => {
    let answer: string | null = null;
    shell.handle("plugin:dialog|open", () => answer);
    shell.handle("import_mrpack", () => {
      const p = profile("imported", { name: "Imported Pack" });
      backend.profiles = [...backend.profiles, p];
      return p;
    });
    showPage();
    await waitFor(() => expect(cards()).toHaveLength(2));
    fireEvent.click(screen.getByTitle("Import .mrpack"));
    await waitFor(() => expect(shell.callsOf("plugin:dialog|open")).toHaveLength(1));
    expect(shell.callsOf("plugin:dialog|open")[0].args).toEqual({
      options: {
        title: "Import Modpack",
        filters: [
          { name: "All Modpacks", extensions: ["mrpack", "fenropack", "kestrelpack", "zip"] },
          { name: "Modrinth (.mrpack)", extensions: ["mrpack"] },
          { name: "FenroClient (.fenropack)", extensions: ["fenropack"] },
          { name: "Kestrel (.kestrelpack / .zip)", extensions: ["kestrelpack", "zip"] },
        ],
      },
    });
    await new Promise((r) => setTimeout(r, 20));
    expect(shell.callsOf("import_mrpack")).toHaveLength(0);

    answer = "/tmp/pack.mrpack";
    fireEvent.click(screen.getByTitle("Import .mrpack"));
    await waitFor(() => expect(cards()).toHaveLength(3));
    expect(shell.callsOf("import_mrpack")[0].args).toEqual({ filePath: "/tmp/pack.mrpack" });
  });

  it("shows a failed import's error and reloads the list", async () => {
    shell.handle("plugin:dialog|open", () => "/tmp/x.zip");
    shell.handle("import_mrpack", () => {
      throw new Error("Invalid modpack (not a valid zip): no end of central directory");
    });
    showPage();
    await waitFor(() => expect(cards()).toHaveLength(2));
    const loads = shell.callsOf("get_profiles").length;
    fireEvent.click(screen.getByTitle("Import .mrpack"));
    expect(await screen.findByTestId("page-error")).toHaveTextContent("Invalid modpack (not a valid zip): no end of central directory");
    await waitFor(() => expect(shell.callsOf("get_profiles")).toHaveLength(loads + 1));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByTestId("page-error")).toBeNull();
  });

  it("exports through the save dialog with the proposed name; a failure is shown", async () => {
    backend.profiles = [profile("p", { name: "My Pack #1" })];
    const answers: (string | null)[] = [null, "/tmp/out.mrpack", "/nope/out.fenropack"];
    shell.handle("plugin:dialog|save", () => answers.shift() ?? null);
    shell.handle("export_mrpack", (args) => {
      if (String(args.exportPath).startsWith("/nope")) throw new Error("Cannot create export file: No such file or directory");
      return null;
    });
    showPage();
    await waitFor(() => expect(cards()).toHaveLength(1));
    const exportButton = within(cardOf("p")).getByTitle("Export .mrpack");
    fireEvent.click(exportButton);
    await waitFor(() => expect(shell.callsOf("plugin:dialog|save")).toHaveLength(1));
    expect(shell.callsOf("plugin:dialog|save")[0].args).toEqual({
      options: {
        title: "Export Modpack",
        defaultPath: "My_Pack__1.fenropack",
        filters: [
          { name: "FenroClient (.fenropack)", extensions: ["fenropack"] },
          { name: "Modrinth (.mrpack)", extensions: ["mrpack"] },
        ],
      },
    });
    fireEvent.click(exportButton);
    await waitFor(() => expect(shell.callsOf("export_mrpack")).toHaveLength(1));
    expect(shell.callsOf("export_mrpack")[0].args).toEqual({ profileId: "p", exportPath: "/tmp/out.mrpack" });
    expect(screen.queryByTestId("page-error")).toBeNull();
    fireEvent.click(exportButton);
    expect(await screen.findByTestId("page-error")).toHaveTextContent("Cannot create export file: No such file or directory");
    // The card's button click never opened the instance.
    expect(screen.queryByTestId("instance-card")).toBeNull();
  });

  it("opens a clicked instance in place of the grid, selected, and goes back", async () => {
    showPage();
    await waitFor(() => expect(cards()).toHaveLength(2));
    fireEvent.click(cardOf("b"));
    expect(await screen.findByTestId("instance-card")).toHaveTextContent("Beta");
    expect(cards()).toHaveLength(0);
    expect(useProfileStore.getState().selectedProfileId).toBe("b");
    fireEvent.click(screen.getByText("Back to Instances"));
    expect(cards()).toHaveLength(2);
  });
});
