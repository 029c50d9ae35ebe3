import { act, fireEvent, render, screen } from "@testing-library/react";
import { installFakeShell, type FakeShell } from "./test/fakeShell";
import { App } from "./App";
import { useLaunchStore } from "./stores/useLaunchStore";
import { useUpdateStore } from "./stores/useUpdateStore";
import { useAuthStore } from "./stores/useAuthStore";
import { account, settle } from "./test/testRecords";
import { LOCALE_STORAGE_KEY } from "./lib/i18n";
import { DRIFT_CYCLE_MS, DRIFT_STEP_MS } from "./components/layout/BackgroundOrbs";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  shell.handle("get_accounts", () => []);
  shell.handle("get_profiles", () => []);
  shell.handle("get_settings", () => ({
    default_memory_mb: 4096, download_threads: 8, close_on_launch: false, show_console: false, java_paths: [], standard_packages: [],
  }));
  shell.handle("check_for_updates", () => null);
  localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  useUpdateStore.setState({ updateAvailable: null, dismissed: false });
  useAuthStore.setState({ accounts: [] });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  // The window has the focus, as a real one does when it opens (jsdom's document never has).
  vi.spyOn(document, "hasFocus").mockReturnValue(true);
  useLaunchStore.setState({ runningGames: [] });
});
afterEach(() => {
  localStorage.clear();
  document.documentElement.style.removeProperty("--glow-size");
  useLaunchStore.getState().reset();
  shell.uninstall();
  vi.restoreAllMocks();
});

async function boot(path: string) {
  window.history.pushState({}, "", path);
  const view = render(<App />);
  await act(settle);
  return view;
}

const activeLinks = () => [...document.querySelectorAll("a.nav-link.active")].map((a) => a.getAttribute("href"));

describe("App", () => {
  it("loads accounts, profiles and settings and checks for updates once at start", async () => {
    await boot("/");
    for (const cmd of ["get_accounts", "get_profiles", "get_settings", "check_for_updates"] as const) {
      expect(shell.callsOf(cmd).length, cmd).toBeGreaterThanOrEqual(1);
    }
  });

  it.each([
    ["/", "/"],
    ["/accounts", "/accounts"],
    ["/profiles", "/profiles"],
    ["/skins", "/skins"],
    ["/servers", "/servers"],
    ["/cosmetics", "/cosmetics"],
    ["/settings", "/settings"],
  ])("%s highlights only its own entry", async (path, active) => {
    await boot(path);
    expect(activeLinks()).toEqual([active]);
    expect(document.querySelectorAll("a.nav-link")).toHaveLength(7);
  });

  it("follows a click on a navigation entry; labels follow the language", async () => {
    await boot("/");
    fireEvent.click(screen.getByText("Servers"));
    expect(activeLinks()).toEqual(["/servers"]);
    expect(screen.getByText("Recommended")).toBeInTheDocument();
  });

  it("renders nothing for a path outside the route table", async () => {
    const { container } = await boot("/nowhere");
    expect(container.querySelector(".titlebar")).toBeNull();
  });

  it("shows the signed-out account card, then the active account", async () => {
    await boot("/servers");
    expect(screen.getByTestId("account-card")).toHaveTextContent("Not logged inOffline");
    act(() => useAuthStore.setState({ accounts: [account("u-1", true, "Alex")] }));
    expect(screen.getByTestId("account-card")).toHaveTextContent("AlexOnline");
    expect(screen.getByTestId("account-card").querySelector("img")).toHaveAttribute(
      "src",
      "https://crafatar.com/avatars/u-1?size=36&overlay",
    );
  });

  it("marks the title bar and its label as drag regions, not the buttons", async () => {
    await boot("/");
    const bar = document.querySelector(".titlebar")!;
    expect(bar).toHaveAttribute("data-drag-region");
    expect(screen.getByText("FENROCLIENT")).toHaveAttribute("data-drag-region");
    expect(bar.querySelectorAll("button[data-drag-region], .titlebar-controls[data-drag-region]")).toHaveLength(0);
  });

  it("shows an offered update with its notes as text, and hides it for good after dismiss", async () => {
    shell.handle("check_for_updates", () => ({ version: "0.2.0", download_url: "https://dl.test/f", changelog: "<i>Faster</i>" }));
    await boot("/");
    const banner = screen.getByTestId("update-banner");
    expect(banner).toHaveTextContent("FenroClient v0.2.0 is available!<i>Faster</i>");
    fireEvent.click(screen.getByLabelText("Dismiss update"));
    expect(screen.queryByTestId("update-banner")).toBeNull();
    await act(() => useUpdateStore.getState().checkForUpdates());
    expect(screen.queryByTestId("update-banner")).toBeNull();
  });

  it("an update with an empty change log shows no notes", async () => {
    shell.handle("check_for_updates", () => ({ version: "0.2.0", download_url: "https://dl.test/f", changelog: "" }));
    await boot("/");
    expect(screen.getByTestId("update-banner").textContent).toBe("FenroClient v0.2.0 is available!Update");
  });

  it("a launch that ends while another page is shown still ends in the store", async () => {
    shell.handle("launch_game", () => new Promise(() => {}));
    await boot("/servers");
    void useLaunchStore.getState().launchGame("p");
    act(() => shell.emit("launch:error", "Minecraft crashed with exit code: 1"));
    expect(useLaunchStore.getState()).toMatchObject({ isLaunching: false, error: "Minecraft crashed with exit code: 1" });
  });

  it.each<[Record<string, string>, string, string]>([
    [{ "glow-size": "220" }, "220px", ""],
    [{ "glow-size": "" }, "", ""],
    [{ "glow-enabled": "false" }, "", "none"],
    [{ "glow-enabled": "False" }, "", ""],
    [{ "glow-enabled": "0" }, "", ""],
  ])("glow keys %j give size %j and display %j", async (stored, size, display) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    await boot("/");
    expect(document.documentElement.style.getPropertyValue("--glow-size")).toBe(size);
    expect(document.querySelector<HTMLElement>(".cursor-glow")!.style.display).toBe(display);
  });

  it("the glow follows the pointer and fades when it leaves the window", async () => {
    await boot("/");
    const glow = document.querySelector<HTMLElement>(".cursor-glow")!;
    fireEvent.mouseMove(window, { clientX: 120, clientY: 80 });
    expect(glow.style.getPropertyValue("--glow-x")).toBe("120px");
    expect(glow.style.getPropertyValue("--glow-y")).toBe("80px");
    expect(glow.style.opacity).toBe("1");
    fireEvent.mouseLeave(document.documentElement);
    expect(glow.style.opacity).toBe("0");
    // Coming back at the very point it left shows the glow again.
    fireEvent.mouseMove(window, { clientX: 120, clientY: 80 });
    expect(glow.style.opacity).toBe("1");
  });

  describe("resting", () => {
    const orbs = () => document.querySelector<HTMLElement>(".bg-orbs")!;
    // The instant of the drift the orbs show, and the clock that moves it on.
    const drift = () => orbs().style.getPropertyValue("--drift");
    const steps = (n: number) => act(() => vi.advanceTimersByTime(n * DRIFT_STEP_MS));
    beforeEach(() => {
      vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    });
    afterEach(() => {
      vi.useRealTimers();
    });
    const glow = () => document.querySelector<HTMLElement>(".cursor-glow")!;
    const glowFollows = (x: number) => {
      fireEvent.mouseMove(window, { clientX: x, clientY: 10 });
      return glow().style.getPropertyValue("--glow-x") === `${x}px`;
    };
    const setVisibility = (state: DocumentVisibilityState) => {
      vi.spyOn(document, "visibilityState", "get").mockReturnValue(state);
      document.dispatchEvent(new Event("visibilitychange"));
    };
    const running = (pid: number) =>
      shell.emit("launch:progress", { stage: "running", message: "Minecraft is running!", progress: 1, pid });

    it.each<[string, () => void, () => void]>([
      ["another window takes the focus", () => window.dispatchEvent(new Event("blur")), () => window.dispatchEvent(new Event("focus"))],
      ["the window is minimised", () => setVisibility("hidden"), () => setVisibility("visible")],
      [
        "the shell says the window lost the focus",
        () => shell.emit("window:state", { focused: false, visible: true }),
        () => shell.emit("window:state", { focused: true, visible: true }),
      ],
      [
        "the shell says the window is hidden",
        () => shell.emit("window:state", { focused: true, visible: false }),
        () => shell.emit("window:state", { focused: true, visible: true }),
      ],
      ["a game it started runs", () => running(7), () => shell.emit("launch:exit", { pid: 7 })],
    ])("while %s the orbs pause and the glow holds still; then both go on", async (_name, away, back) => {
      await boot("/");
      expect(orbs().className).toBe("bg-orbs");
      expect(glowFollows(100)).toBe(true);
      steps(2);
      expect(drift()).toBe(`${2 * DRIFT_STEP_MS}ms`);

      act(away);
      expect(orbs().className).toBe("bg-orbs resting");
      expect(glowFollows(200)).toBe(false);
      expect(glow().style.getPropertyValue("--glow-x")).toBe("100px");
      steps(3);
      expect(drift()).toBe(`${2 * DRIFT_STEP_MS}ms`);

      act(back);
      expect(orbs().className).toBe("bg-orbs");
      expect(glowFollows(300)).toBe(true);
      // The drift goes on from where it stopped.
      steps(1);
      expect(drift()).toBe(`${3 * DRIFT_STEP_MS}ms`);
    });

    it("the drift is drawn one step at a time from one clock and starts its turn again after a whole one", async () => {
      await boot("/");
      expect(drift()).toBe("");
      act(() => vi.advanceTimersByTime(DRIFT_STEP_MS - 1));
      expect(drift()).toBe("");
      act(() => vi.advanceTimersByTime(1));
      expect(drift()).toBe(`${DRIFT_STEP_MS}ms`);
      steps(DRIFT_CYCLE_MS / DRIFT_STEP_MS - 1);
      expect(drift()).toBe("0ms");
      steps(1);
      expect(drift()).toBe(`${DRIFT_STEP_MS}ms`);
    });

    it("the page's own signal and the shell's event each carry what the other missed", async () => {
      await boot("/");
      act(() => window.dispatchEvent(new Event("blur")));
      act(() => shell.emit("window:state", { focused: true, visible: true }));
      expect(orbs().className).toBe("bg-orbs");
      act(() => shell.emit("window:state", { focused: false, visible: true }));
      act(() => window.dispatchEvent(new Event("focus")));
      expect(orbs().className).toBe("bg-orbs");
      // A payload of another shape changes nothing.
      act(() => shell.emitRaw("window:state", { focused: "no" }));
      expect(orbs().className).toBe("bg-orbs");
    });

    it("rests until the last game started from here has ended, whatever the launch shows meanwhile", async () => {
      await boot("/");
      act(() => running(7));
      act(() => running(8));
      act(() => useLaunchStore.getState().reset());
      act(() => shell.emit("launch:exit", { pid: 99 }));
      act(() => shell.emit("launch:error", "Minecraft crashed with exit code: 1"));
      act(() => shell.emit("launch:exit", { pid: 7 }));
      expect(orbs().className).toBe("bg-orbs resting");
      act(() => shell.emit("launch:exit", { pid: 8 }));
      expect(orbs().className).toBe("bg-orbs");
    });

    it("a window that opens without the focus starts at rest", async () => {
      vi.mocked(document.hasFocus).mockReturnValue(false);
      await boot("/");
      expect(orbs().className).toBe("bg-orbs resting");
      act(() => window.dispatchEvent(new Event("focus")));
      expect(orbs().className).toBe("bg-orbs");
    });
  });
});
