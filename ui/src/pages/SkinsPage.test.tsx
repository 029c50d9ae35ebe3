import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { SkinsPage } from "./SkinsPage";
import { useAuthStore } from "../stores/useAuthStore";
import type { Account } from "../lib/types";
import { renderPage } from "../test/renderPage";

const renderSkins = () => renderPage(<SkinsPage />);

const png = (name: string, type = "image/png") => new File([new Uint8Array([137, 80, 78, 71])], name, { type });

function account(active: boolean): Account {
  return { uuid: "u-1", username: "Steve", skin_url: null, access_token: "", refresh_token: "", is_active: active };
}

function entries() {
  return screen.queryAllByTestId("skin-entry");
}

async function upload(...files: File[]) {
  const input = document.querySelector('input[type="file"]') as HTMLInputElement;
  expect(input.accept).toBe("image/png");
  for (const file of files) fireEvent.change(input, { target: { files: [file] } });
}

describe("SkinsPage", () => {
  beforeEach(() => {
    useAuthStore.setState({ accounts: [] });
    window.__FENRO_ENDPOINTS__ = { avatar: "http://127.0.0.1:5/av" };
  });
  afterEach(() => {
    delete window.__FENRO_ENDPOINTS__;
  });

  it("adds image files named without their last extension, never equipped", async () => {
    renderSkins();
    expect(screen.getByText("No skins uploaded yet")).toBeInTheDocument();
    await upload(png("steve.png"), png("my.skin.png"), png("notes.txt", "text/plain"));
    await waitFor(() => expect(entries()).toHaveLength(2));
    expect(entries().map((e) => e.textContent)).toEqual([
      expect.stringContaining("steve"),
      expect.stringContaining("my.skin"),
    ]);
    expect(entries()[0]).toHaveTextContent("Classic (Steve)");
    expect(screen.queryByText("Equipped")).toBeNull();
  });

  it("takes only the first of several dropped files and shows the drag-over look", async () => {
    renderSkins();
    const drop = screen.getByTestId("skin-drop");
    fireEvent.dragOver(drop, { dataTransfer: { files: [] } });
    expect(drop.style.background).not.toBe("transparent");
    fireEvent.drop(drop, { dataTransfer: { files: [png("a.png"), png("b.png"), png("c.png")] } });
    expect(drop.style.background).toBe("transparent");
    await waitFor(() => expect(entries()).toHaveLength(1));
    expect(entries()[0]).toHaveTextContent("a");
  });

  it("equips one entry at a time; toggling and deleting do not equip", async () => {
    useAuthStore.setState({ accounts: [account(true)] });
    renderSkins();
    const preview = screen.getByTestId("skin-preview");
    const img = within(preview).getByRole("img", { name: "Steve" }) as HTMLImageElement;
    expect(img.src).toBe("http://127.0.0.1:5/av/renders/body/u-1?scale=6&overlay");
    expect(within(preview).getByText("Current skin")).toBeInTheDocument();

    await upload(png("one.png"), png("two.png"));
    await waitFor(() => expect(entries()).toHaveLength(2));
    fireEvent.click(within(entries()[1]).getByTitle("Toggle slim/classic"));
    expect(screen.queryByText("Equipped")).toBeNull();
    expect(entries()[1]).toHaveTextContent("Slim (Alex)");

    fireEvent.click(entries()[0]);
    fireEvent.click(entries()[1]);
    expect(within(entries()[1]).getByText("Equipped")).toBeInTheDocument();
    expect(within(entries()[0]).queryByText("Equipped")).toBeNull();
    expect(within(preview).getByText("two")).toBeInTheDocument();

    // Deleting the equipped entry falls back to the account's picture.
    fireEvent.click(within(entries()[1]).getByRole("button", { name: "Remove" }));
    expect(entries()).toHaveLength(1);
    expect(within(preview).getByText("Current skin")).toBeInTheDocument();
    act(() => useAuthStore.setState({ accounts: [account(false)] }));
    expect(within(preview).getByText("Login to see your skin")).toBeInTheDocument();
  });

  it("turns a renderer one view per 40 px of drag, each renderer on its own", async () => {
    renderSkins();
    await upload(png("one.png"));
    await waitFor(() => expect(entries()).toHaveLength(1));
    fireEvent.click(entries()[0]);
    const [small, large] = document.querySelectorAll<HTMLElement>("[data-skin-side]");
    expect(small.title).toBe("Drag to rotate");
    const seen: string[] = [];
    fireEvent.mouseDown(large, { clientX: 100 });
    for (const x of [119, 121, 161, 201, 241, 281, 80, 79]) {
      fireEvent.mouseMove(document, { clientX: x });
      seen.push(large.dataset.skinSide!);
    }
    fireEvent.mouseUp(document);
    fireEvent.mouseMove(document, { clientX: 500 });
    expect(seen).toEqual(["front", "right", "back", "left", "front", "right", "front", "left"]);
    expect(large.dataset.skinSide).toBe("left");
    expect(small.dataset.skinSide).toBe("front");
    // The canvas is shown at the view's width for its height: 200 px high, front classic 100 wide.
    expect(small.querySelector("canvas")!.style.height).toBe("40px");
    expect(large.querySelector("canvas")!.style.width).toBe("50px");
  });
});
