import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { ServersPage } from "./ServersPage";
import { CosmeticsPage } from "./CosmeticsPage";
import { featuredServers, recommendedServers } from "../lib/servers";

describe("ServersPage", () => {
  let writeText: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
  });
  afterEach(() => vi.useRealTimers());

  it("lists the featured server first, then the recommended ones in order, with distinct addresses", () => {
    render(<ServersPage />);
    const names = [...featuredServers, ...recommendedServers].map((s) => s.name);
    expect(names).toEqual(["FenroSMP", "Cytooxien", "Hypixel", "DonutSMP", "HugoSMP", "Havoc Games"]);
    const cards = document.querySelectorAll("[data-testid^='server-']");
    expect([...cards].map((c) => c.querySelector(".font-semibold")!.textContent)).toEqual(names);
    expect(new Set([...featuredServers, ...recommendedServers].map((s) => s.address)).size).toBe(6);
  });

  it("copies an address; the mark is per card and ends 2000 ms after the first click", async () => {
    render(<ServersPage />);
    const hypixel = within(screen.getByTestId("server-mc.hypixel.net"));
    await act(async () => fireEvent.click(hypixel.getByText("Copy IP")));
    expect(writeText).toHaveBeenCalledWith("mc.hypixel.net");
    expect(hypixel.getByText("Copied")).toBeInTheDocument();
    expect(within(screen.getByTestId("server-cytooxien.de")).getByText("Copy IP")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1500));
    await act(async () => fireEvent.click(hypixel.getByText("Copied")));
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(hypixel.getByText("Copy IP")).toBeInTheDocument();
  });

  it("shows Copied only once the clipboard has taken the text", async () => {
    let finish = () => {};
    writeText.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<ServersPage />);
    const card = within(screen.getByTestId("server-donutsmp.net"));
    fireEvent.click(card.getByText("Copy IP"));
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(card.getByText("Copy IP")).toBeInTheDocument(); // still writing
    await act(async () => finish());
    expect(card.getByText("Copied")).toBeInTheDocument();
  });

  it("shows no Copied when the clipboard refuses", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    writeText.mockImplementation(() => Promise.reject(new Error("denied")));
    render(<ServersPage />);
    const card = within(screen.getByTestId("server-donutsmp.net"));
    await act(async () => fireEvent.click(card.getByText("Copy IP")));
    expect(card.getByText("Copy IP")).toBeInTheDocument();
    expect(card.queryByText("Copied")).toBeNull();
    expect(warn).toHaveBeenCalledWith("[Servers] Copy failed:", expect.any(Error));
    warn.mockRestore();
  });

  it("shows no mark where the web view has no clipboard", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    render(<ServersPage />);
    const card = within(screen.getByTestId("server-donutsmp.net"));
    await act(async () => fireEvent.click(card.getByText("Copy IP")));
    expect(card.getByText("Copy IP")).toBeInTheDocument();
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });
});

describe("CosmeticsPage", () => {
  it("highlights a drag over the cape area and drops it again on drop, keeping nothing", () => {
    render(<CosmeticsPage />);
    const area = screen.getByTestId("cape-drop");
    fireEvent.dragOver(area);
    expect(area).toHaveAttribute("data-drag-over", "true");
    fireEvent.drop(area, { dataTransfer: { files: [new File(["x"], "cape.png")] } });
    expect(area).toHaveAttribute("data-drag-over", "false");
    expect(screen.getByText("cosmetics.noCape")).toBeInTheDocument();
  });
});
