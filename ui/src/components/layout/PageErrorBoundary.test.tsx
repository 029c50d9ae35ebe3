import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Layout } from "./Layout";
import { I18nProvider, LOCALE_STORAGE_KEY } from "../../lib/i18n";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import { settle } from "../../test/testRecords";

let shell: FakeShell;
let broken = true;

/** A page that throws while it renders, as one fed a hostile answer did: an object as a React child. */
function BrokenPage() {
  if (broken) return <div>{{ id: "P7dR8mSH" } as unknown as string}</div>;
  return <div data-testid="mended-page">mended</div>;
}

beforeEach(() => {
  shell = installFakeShell();
  shell.handle("check_for_updates", () => null);
  localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  broken = true;
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  localStorage.clear();
  vi.restoreAllMocks();
});

async function show(path: string) {
  render(
    <I18nProvider>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route element={<Layout />}>
            <Route path="/" element={<div data-testid="home-page">home</div>} />
            <Route path="/profiles" element={<BrokenPage />} />
          </Route>
        </Routes>
      </MemoryRouter>
    </I18nProvider>,
  );
  await act(settle);
}

describe("a page that fails to render", () => {
  it("shows its error in the page's place while the frame and the sidebar stay", async () => {
    await show("/profiles");
    expect(screen.getByTestId("page-error-text")).toHaveTextContent(/Objects are not valid as a React child/);
    expect(document.querySelector(".titlebar")).not.toBeNull();
    expect(document.querySelectorAll("a.nav-link")).toHaveLength(7);

    // The sidebar still navigates, and the other page shows.
    fireEvent.click(screen.getByText("Home"));
    expect(screen.getByTestId("home-page")).toBeInTheDocument();
    expect(screen.queryByTestId("page-error")).toBeNull();

    // Coming back starts the page afresh: it fails again, since nothing changed.
    fireEvent.click(screen.getByText("Instances"));
    expect(screen.getByTestId("page-error")).toBeInTheDocument();
  });

  it("starts the page afresh on Back", async () => {
    await show("/profiles");
    expect(screen.getByTestId("page-error")).toBeInTheDocument();
    broken = false;
    fireEvent.click(screen.getByTestId("page-error-back"));
    expect(screen.getByTestId("mended-page")).toBeInTheDocument();
    expect(screen.queryByTestId("page-error")).toBeNull();
  });
});
