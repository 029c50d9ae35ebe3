import { act, fireEvent, screen, within } from "@testing-library/react";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { installFakeModrinth, type FakeModrinth } from "../test/fakeModrinth";
import { SettingsPage } from "./SettingsPage";
import { useSettingsStore, defaultSettings } from "../stores/useSettingsStore";
import { useI18n } from "../lib/i18n";
import { renderPage } from "../test/renderPage";
import { deferred } from "../test/testRecords";
import type { DetectedJava, Settings } from "../lib/types";

const SAVED: Settings = {
  default_memory_mb: 4096,
  download_threads: 8,
  close_on_launch: false,
  show_console: false,
  java_paths: [{ path: "/opt/java/bin/java", version: "21.0.2", is_default: true }] as unknown as Settings["java_paths"],
  standard_packages: [{ title: "sodium", resource_type: "mod" }],
};

let shell: FakeShell;
let modrinth: FakeModrinth;
let onDisk: Settings;

function backend(settings: Settings = SAVED) {
  onDisk = structuredClone(settings);
  shell.handle("get_settings", () => onDisk);
  shell.handle("update_settings", (args) => {
    onDisk = structuredClone(args.settings as Settings);
    return null;
  });
  shell.handle("detect_java", () => [
    ["/home/u/jdk21/bin/java", "21.0.2"],
    ["/usr/bin/java", "1.8.0_301"],
  ]);
}

function LocaleProbe() {
  const { locale } = useI18n();
  return <span data-testid="locale">{locale}</span>;
}

function renderSettings() {
  return renderPage(
    <>
      <div className="bg-orbs" />
      <div className="cursor-glow" />
      <LocaleProbe />
      <SettingsPage />
    </>,
  );
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const slider = (id: string) => screen.getByTestId(id) as HTMLInputElement;
const box = (id: string) => screen.getByTestId(id) as HTMLInputElement;
const root = () => document.documentElement.style;
const saves = () => shell.callsOf("update_settings").map((c) => c.args.settings as Settings);

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  shell = installFakeShell();
  modrinth = installFakeModrinth();
  vi.stubGlobal("fetch", modrinth.fetch);
  localStorage.clear();
  localStorage.setItem("fenro-locale", "en");
  document.documentElement.removeAttribute("style");
  useSettingsStore.setState({ settings: defaultSettings, loaded: false, saving: false, detectedJava: [], isLoading: false });
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the settings record", () => {
  it("keeps the controls disabled until the settings have loaded", async () => {
    backend();
    const load = deferred<Settings>();
    shell.handle("get_settings", () => load.promise);
    renderSettings();
    await settle();
    for (const id of ["default-memory", "download-threads", "close-on-launch", "show-console"]) {
      expect(box(id)).toBeDisabled();
    }
    load.resolve(SAVED);
    await settle();
    for (const id of ["default-memory", "download-threads", "close-on-launch", "show-console"]) {
      expect(box(id)).toBeEnabled();
    }
    expect(screen.getByTestId("default-memory-label")).toHaveTextContent("Default Memory: 4096MB");
    expect(screen.getByTestId("download-threads-label")).toHaveTextContent("Download Threads: 8");
  });

  it("each change sends the whole record with the field replaced; the ranges have their bounds", async () => {
    backend();
    renderSettings();
    await settle();
    expect([slider("default-memory").min, slider("default-memory").max, slider("default-memory").step]).toEqual([
      "1024",
      "16384",
      "512",
    ]);
    expect([slider("download-threads").min, slider("download-threads").max, slider("download-threads").step]).toEqual([
      "1",
      "32",
      "1",
    ]);
    fireEvent.change(slider("default-memory"), { target: { value: "6144" } });
    await settle();
    fireEvent.click(box("close-on-launch"));
    await settle();
    fireEvent.change(slider("download-threads"), { target: { value: "32" } });
    await settle();
    fireEvent.click(box("show-console"));
    await settle();
    expect(saves()).toEqual([
      { ...SAVED, default_memory_mb: 6144 },
      { ...SAVED, default_memory_mb: 6144, close_on_launch: true },
      { ...SAVED, default_memory_mb: 6144, close_on_launch: true, download_threads: 32 },
      { ...SAVED, default_memory_mb: 6144, close_on_launch: true, download_threads: 32, show_console: true },
    ]);
    expect(onDisk.java_paths).toEqual(SAVED.java_paths);
    expect(screen.getByTestId("download-threads-label")).toHaveTextContent("Download Threads: 32");
  });

  it("changes made while a save runs are sent after it, merged, and the dragged value stays shown", async () => {
    backend();
    const first = deferred<null>();
    let calls = 0;
    shell.handle("update_settings", (args) => {
      calls++;
      onDisk = structuredClone(args.settings as Settings);
      return calls === 1 ? first.promise : null;
    });
    renderSettings();
    await settle();
    fireEvent.change(slider("default-memory"), { target: { value: "4608" } });
    await settle();
    fireEvent.change(slider("default-memory"), { target: { value: "5120" } });
    fireEvent.click(box("show-console"));
    await settle();
    expect(saves()).toHaveLength(1);
    expect(slider("default-memory").value).toBe("5120");
    first.resolve(null);
    await settle();
    expect(saves()).toEqual([
      { ...SAVED, default_memory_mb: 4608 },
      { ...SAVED, default_memory_mb: 5120, show_console: true },
    ]);
    expect(slider("default-memory").value).toBe("5120");
  });

  it("a failed save shows its error and the control returns to the saved value", async () => {
    backend();
    shell.handle("update_settings", () => Promise.reject("Write error: Permission denied"));
    renderSettings();
    await settle();
    fireEvent.click(box("close-on-launch"));
    await settle();
    expect(screen.getByTestId("settings-save-error-text")).toHaveTextContent("Write error: Permission denied");
    expect(box("close-on-launch").checked).toBe(false);
    expect(useSettingsStore.getState().settings).toEqual(SAVED);

    backend();
    fireEvent.click(box("close-on-launch"));
    await settle();
    expect(screen.queryByTestId("settings-save-error")).toBeNull();
    expect(box("close-on-launch").checked).toBe(true);
  });
});

describe("language and look", () => {
  it("switches the language at once and stores it", async () => {
    backend();
    renderSettings();
    await settle();
    expect(screen.getByText("Settings")).toBeInTheDocument();
    expect(screen.getByTestId("language-en")).toHaveClass("glass-btn-primary");
    fireEvent.click(screen.getByTestId("language-de"));
    expect(screen.getByText("Einstellungen")).toBeInTheDocument();
    expect(screen.getByText("Standard-Mods (1)")).toBeInTheDocument();
    expect(screen.getByTestId("language-de")).toHaveClass("glass-btn-primary");
    expect(screen.getByTestId("language-en")).not.toHaveClass("glass-btn-primary");
    expect(localStorage.getItem("fenro-locale")).toBe("de");
  });

  it("presets and accents set the root's properties and the orbs' colour", async () => {
    backend();
    renderSettings();
    await settle();
    const presets = screen.getAllByTestId("bg-preset");
    expect(presets.map((p) => p.textContent)).toEqual(["Default", "Midnight", "Ember", "Forest", "Violet", "Ocean"]);
    fireEvent.click(presets[4]);
    expect(root().getPropertyValue("--bg")).toBe("#100818");
    expect((document.querySelector(".bg-orbs") as HTMLElement).style.getPropertyValue("--orb-color")).toBe(
      "rgba(180,50,255,0.06)",
    );
    expect(screen.getAllByTestId("bg-preset").map((p) => p.dataset.selected)).toEqual([
      "false",
      "false",
      "false",
      "false",
      "true",
      "false",
    ]);
    const accents = screen.getAllByTestId("accent-color");
    expect(accents.map((a) => a.title)).toEqual(["White", "Blue", "Purple", "Red", "Green", "Gold"]);
    fireEvent.click(accents[5]);
    expect(root().getPropertyValue("--text-1")).toBe("#ffcc44");
    expect(accents[5].style.background).toMatch(/#ffcc4430|rgba\(255, 204, 68, 0\.19/);
  });

  it("orbs and blur toggle the layer and the blur property", async () => {
    backend();
    renderSettings();
    await settle();
    const orbs = document.querySelector(".bg-orbs") as HTMLElement;
    fireEvent.click(box("orbs-toggle"));
    expect(orbs.style.display).toBe("none");
    fireEvent.click(box("orbs-toggle"));
    expect(orbs.style.display).toBe("");
    fireEvent.click(box("blur-toggle"));
    expect(root().getPropertyValue("--glass-blur")).toBe("0px");
    fireEvent.click(box("blur-toggle"));
    expect(root().getPropertyValue("--glass-blur")).toBe("24px");
  });

  it.each([
    [null, null, true, 150],
    ["false", "220", false, 220],
    ["no", "", true, 150],
  ])("glow stored as %j / %j starts on=%s size=%d", async (enabled, size, on, shownSize) => {
    if (enabled !== null) localStorage.setItem("glow-enabled", enabled);
    if (size !== null) localStorage.setItem("glow-size", size);
    backend();
    renderSettings();
    await settle();
    expect(box("glow-toggle").checked).toBe(on);
    if (on) {
      expect(slider("glow-size").value).toBe(String(shownSize));
      expect(screen.getByTestId("glow-size-label")).toHaveTextContent(`Glow size: ${shownSize}px`);
    } else {
      expect(screen.queryByTestId("glow-size")).toBeNull();
    }
  });

  it("the glow switch and size are stored and applied", async () => {
    backend();
    renderSettings();
    await settle();
    const glow = document.querySelector(".cursor-glow") as HTMLElement;
    expect([slider("glow-size").min, slider("glow-size").max, slider("glow-size").step]).toEqual(["50", "400", "10"]);
    fireEvent.change(slider("glow-size"), { target: { value: "300" } });
    expect(localStorage.getItem("glow-size")).toBe("300");
    expect(root().getPropertyValue("--glow-size")).toBe("300px");
    fireEvent.click(box("glow-toggle"));
    expect(localStorage.getItem("glow-enabled")).toBe("false");
    expect(glow.style.display).toBe("none");
    fireEvent.click(box("glow-toggle"));
    expect(localStorage.getItem("glow-enabled")).toBe("true");
    expect(glow.style.display).toBe("");
  });
});

describe("Java", () => {
  it("lists the detected runtimes in order; Detect is disabled while one runs and joins it", async () => {
    backend();
    const detection = deferred<DetectedJava[]>();
    shell.handle("detect_java", () => detection.promise);
    renderSettings();
    await settle();
    expect(screen.getByText("No Java installations found")).toBeInTheDocument();
    expect(screen.getByTestId("detect-java")).toBeDisabled();
    detection.resolve([
      ["/home/u/jdk21/bin/java", "21.0.2"],
      ["/usr/bin/java", "1.8.0_301"],
    ]);
    await settle();
    expect(screen.getAllByTestId("java-path").map((p) => p.textContent)).toEqual([
      "/home/u/jdk21/bin/java",
      "/usr/bin/java",
    ]);
    expect(screen.getAllByTestId("java-version").map((p) => p.textContent)).toEqual(["Java 21.0.2", "Java 1.8.0_301"]);
    expect(screen.getByTestId("detect-java")).toBeEnabled();

    shell.handle("detect_java", () => Promise.reject("boom"));
    fireEvent.click(screen.getByTestId("detect-java"));
    fireEvent.click(screen.getByTestId("detect-java"));
    await settle();
    expect(shell.callsOf("detect_java")).toHaveLength(2);
    expect(screen.getAllByTestId("java-row")).toHaveLength(2);
    expect(screen.getByTestId("detect-java")).toBeEnabled();
  });
});

describe("standard packages", () => {
  const hits = [
    { slug: "lithium", title: "Lithium", description: "Fast", icon_url: "https://cdn/lithium.png", downloads: 1_500 },
    { slug: "sodium", title: "Sodium", description: "Faster", icon_url: null, downloads: 1_250_000 },
  ];

  it("searches 400 ms after the last keystroke with the list's type, adds and removes through saves", async () => {
    backend();
    modrinth.route("/v2/search", { hits });
    renderSettings();
    await settle();
    const mods = within(screen.getByTestId("standards-mod"));
    expect(mods.getByTestId("standards-heading")).toHaveTextContent("Standard Mods (1)");
    const field = mods.getByPlaceholderText("Search standard mods on Modrinth...");
    fireEvent.change(field, { target: { value: "li" } });
    expect(mods.getByText("No results found")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(300));
    fireEvent.change(field, { target: { value: "lith" } });
    await act(() => vi.advanceTimersByTimeAsync(399));
    expect(modrinth.requests).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await settle();
    expect(modrinth.requests).toHaveLength(1);
    const asked = modrinth.requests[0];
    expect([asked.searchParams.get("query"), asked.searchParams.get("limit"), asked.searchParams.get("facets")]).toEqual([
      "lith",
      "12",
      '[["project_type:mod"]]',
    ]);
    const rows = mods.getAllByTestId("standards-hit");
    expect(rows.map((r) => r.textContent)).toEqual(["LithiumFast2K", "SodiumFaster1.3M"]);
    // "sodium" is a default entry titled like the hit's slug: it counts as added.
    expect(rows.map((r) => r.querySelector("button")?.dataset.added)).toEqual(["false", "true"]);

    fireEvent.click(within(rows[0]).getByLabelText("Add Lithium"));
    await settle();
    expect(saves().at(-1)?.standard_packages).toEqual([
      { title: "sodium", resource_type: "mod" },
      { title: "Lithium", resource_type: "mod", slug: "lithium", icon_url: "https://cdn/lithium.png" },
    ]);
    expect(mods.getByTestId("standards-heading")).toHaveTextContent("Standard Mods (2)");
    expect(mods.getAllByTestId("standards-chip")[1].querySelector("img")?.getAttribute("src")).toBe(
      "https://cdn/lithium.png",
    );

    fireEvent.click(mods.getByLabelText("Remove sodium"));
    await settle();
    expect(saves().at(-1)?.standard_packages.map((p) => p.title)).toEqual(["Lithium"]);
    expect(within(screen.getByTestId("standards-shader")).getByTestId("standards-heading")).toHaveTextContent(
      "Standard Shaders (0)",
    );
  });

  it("a blank query or a failed search gives no results", async () => {
    backend();
    modrinth.route("/v2/search", "not json", 500);
    renderSettings();
    await settle();
    const shaders = within(screen.getByTestId("standards-shader"));
    const field = shaders.getByPlaceholderText("Search standard shaders on Modrinth...");
    fireEvent.change(field, { target: { value: "   " } });
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(modrinth.requests).toHaveLength(0);
    expect(shaders.getByText("No results found")).toBeInTheDocument();
    fireEvent.change(field, { target: { value: "bsl" } });
    await act(() => vi.advanceTimersByTimeAsync(400));
    await settle();
    expect(modrinth.requests.map((u) => u.searchParams.get("facets"))).toEqual(['[["project_type:shader"]]']);
    expect(shaders.getByText("No results found")).toBeInTheDocument();
  });
});
