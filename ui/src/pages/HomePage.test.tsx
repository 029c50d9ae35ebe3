import { act, fireEvent, screen } from "@testing-library/react";
import { renderPage } from "../test/renderPage";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { HomePage } from "./HomePage";
import { useAuthStore } from "../stores/useAuthStore";
import { useProfileStore } from "../stores/useProfileStore";
import { useLaunchStore } from "../stores/useLaunchStore";
import { account, profile } from "../test/testRecords";
import { formatPlaytime, getProfileEmoji, loaderLabel } from "../lib/profileDisplay";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  useAuthStore.setState({ accounts: [] });
  useProfileStore.setState({ profiles: [], selectedProfileId: null });
  useLaunchStore.getState().reset();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  useLaunchStore.getState().reset();
  shell.uninstall();
  vi.restoreAllMocks();
});

function renderHome() {
  return renderPage(<HomePage />, {
    elsewhere: { "/accounts": <div>accounts page</div>, "/profiles": <div>profiles page</div> },
    keys: true,
  });
}

describe("presentation rules", () => {
  it.each<[number | undefined, string]>([
    [undefined, "0m"],
    [0, "0m"],
    [0.5, "0m"],
    [59, "59m"],
    [60, "1h"],
    [61, "1h 1m"],
    [125, "2h 5m"],
  ])("formatPlaytime(%s) is %s", (minutes, text) => expect(formatPlaytime(minutes)).toBe(text));

  it.each([
    ["vanilla", "Vanilla"],
    ["fabric", "Fabric"],
    ["neoforge", "Neoforge"],
    ["quilt", "Quilt"],
  ])("loaderLabel(%s) is %s", (loader, label) => expect(loaderLabel(loader)).toBe(label));

  it.each([
    ["sword", "\u2694\uFE0F"],
    ["pickaxe", "\u26CF\uFE0F"],
    ["shield", "\u{1F6E1}\uFE0F"],
    ["game", "\u{1F3AE}"],
    ["", "\u{1F3AE}"],
  ])("icon %j shows %s", (icon, emoji) => expect(getProfileEmoji(icon)).toBe(emoji));
});

describe("HomePage", () => {
  it("with no profiles: the empty card, PLAY disabled, 0m and 0 Profiles, no quick switch", () => {
    renderHome();
    expect(screen.getByTestId("selected-profile")).toHaveTextContent("Select a profile");
    expect(screen.getByTestId("play")).toBeDisabled();
    expect(screen.getByTestId("stats")).toHaveTextContent("0mTotal playtime");
    expect(screen.getByTestId("stats")).toHaveTextContent("0Profiles");
    expect(screen.queryByTestId("quick-switch")).toBeNull();
    expect(screen.getByText("Welcome back!")).toBeInTheDocument();
    expect(screen.getByText("home.loginHint")).toBeInTheDocument();
  });

  it("one selected profile: its card with playtime, 1 Profile, no quick switch", () => {
    useProfileStore.setState({ profiles: [profile("a", { name: "Alpha", loader_type: "quilt", total_playtime: 61 })], selectedProfileId: "a" });
    renderHome();
    expect(screen.getByTestId("selected-profile")).toHaveTextContent("Alpha1.21.4 · Quilt1h 1m played");
    expect(screen.getByText("Playing Alpha · 1.21.4")).toBeInTheDocument();
    expect(screen.getByTestId("stats")).toHaveTextContent("1Profile");
    expect(screen.getByTestId("stats")).not.toHaveTextContent("Profiles");
    expect(screen.queryByTestId("quick-switch")).toBeNull();
  });

  it("six profiles with the third selected: quick switch shows first, second, fourth, fifth and selects", () => {
    const profiles = ["1", "2", "3", "4", "5", "6"].map((id) => profile(id, { name: `P${id}`, total_playtime: 30 }));
    useProfileStore.setState({ profiles, selectedProfileId: "3" });
    renderHome();
    const entries = screen.getByTestId("quick-switch").querySelectorAll("button");
    expect([...entries].map((b) => b.textContent)).toEqual(["🎮P11.21.4", "🎮P21.21.4", "🎮P41.21.4", "🎮P51.21.4"]);
    expect(screen.getByTestId("stats-playtime")).toHaveTextContent("3h");
    fireEvent.click(entries[0]);
    expect(useProfileStore.getState().selectedProfileId).toBe("1");
    expect(screen.getByTestId("selected-profile")).toHaveTextContent("P1");
  });

  it("a selected id that matches no profile: empty card, PLAY disabled, quick switch of the first four", () => {
    const profiles = ["1", "2", "3", "4", "5"].map((id) => profile(id, { name: `P${id}` }));
    useProfileStore.setState({ profiles, selectedProfileId: "gone" });
    renderHome();
    expect(screen.getByTestId("selected-profile")).toHaveTextContent("Select a profile");
    expect(screen.getByTestId("play")).toBeDisabled();
    expect(screen.getByTestId("quick-switch").querySelectorAll("button")).toHaveLength(4);
  });

  it("shows an image icon for a web or data address", () => {
    useProfileStore.setState({ profiles: [profile("a", { icon: "data:image/png;base64,AAAA" })], selectedProfileId: "a" });
    renderHome();
    expect(screen.getByTestId("selected-profile").querySelector("img")).toHaveAttribute("src", "data:image/png;base64,AAAA");
  });

  it("PLAY without an account goes to the accounts page and launches nothing", () => {
    useProfileStore.setState({ profiles: [profile("a")], selectedProfileId: "a" });
    renderHome();
    fireEvent.click(screen.getByTestId("play"));
    expect(screen.getByText("accounts page")).toBeInTheDocument();
    expect(shell.callsOf("launch_game")).toHaveLength(0);
  });

  it("runs a launch: loading, progress bar and message, running, then PLAY again", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    useAuthStore.setState({ accounts: [account("u1", true, "Steve")] });
    useProfileStore.setState({ profiles: [profile("a")], selectedProfileId: "a" });
    shell.handle("launch_game", () => new Promise(() => {}));
    renderHome();
    expect(screen.getByText("Hey, Steve!")).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    fireEvent.click(screen.getByTestId("play"));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(shell.callsOf("launch_game")[0].args).toEqual({ profileId: "a" });
    expect(screen.getByTestId("play")).toBeDisabled();
    expect(screen.getByTestId("play")).toHaveClass("launching");
    expect(screen.getByTestId("play")).toHaveTextContent("home.loading");
    expect(screen.queryByTestId("launch-progress")).toBeNull();

    act(() => shell.emit("launch:progress", { stage: "libraries", message: "Libraries: 3/10", progress: 0.3 }));
    expect(screen.getByTestId("launch-progress")).toHaveTextContent("Libraries: 3/10");
    expect(screen.getByTestId("launch-progress").querySelector<HTMLElement>(".progress-bar-fill")!.style.width).toBe("30%");

    act(() => shell.emit("launch:progress", { stage: "running", message: "Minecraft is running!", progress: 1, pid: 7 }));
    expect(screen.getByTestId("play")).toHaveTextContent("home.running");
    expect(screen.getByTestId("play")).toBeDisabled();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect(screen.getByTestId("play")).toBeEnabled();
    expect(screen.getByTestId("play")).toHaveTextContent("home.play");
    vi.useRealTimers();
  });

  it("a crash shows the text as it came; Dismiss clears it", async () => {
    useAuthStore.setState({ accounts: [account("u1", true)] });
    useProfileStore.setState({ profiles: [profile("a")], selectedProfileId: "a" });
    shell.handle("launch_game", () => null);
    renderHome();
    await act(async () => {
      await Promise.resolve();
    });
    fireEvent.click(screen.getByTestId("play"));
    const crash = "Minecraft crashed (exit status: 1): <b>not html</b>";
    act(() => shell.emit("launch:error", crash));
    expect(screen.getByTestId("launch-error")).toHaveTextContent(crash);
    expect(screen.getByTestId("launch-error").querySelector("b")).toBeNull();
    expect(screen.getByTestId("play")).toBeEnabled();
    fireEvent.click(screen.getByText("home.dismiss"));
    expect(screen.queryByTestId("launch-error")).toBeNull();
  });
});

describe("HomePage images", () => {
  it("an avatar image that fails to load leaves its place empty", () => {
    useAuthStore.setState({ accounts: [account("u1", true, "Steve")] });
    renderHome();
    const images = [...document.querySelectorAll("img")];
    expect(images).toHaveLength(3);
    for (const image of images) fireEvent.error(image);
    expect(images.every((image) => image.style.visibility === "hidden")).toBe(true);
  });
});
