import { fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { SidebarLink } from "./SidebarLink";

function Where() {
  const { pathname } = useLocation();
  return <output data-testid="where">{pathname}</output>;
}

function renderAt(path: string, to: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <SidebarLink to={to}>entry</SidebarLink>
      <Routes>
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
  return screen.getByRole("link", { name: "entry" });
}

describe("SidebarLink", () => {
  it.each([
    ["/", "/", true],
    ["/accounts", "/", false],
    ["/accounts", "/accounts", true],
    ["/accounts/", "/accounts", true],
    ["/Accounts", "/accounts", true],
    ["/profiles/abc", "/profiles", true],
    ["/profilesx", "/profiles", false],
    ["/", "/profiles", false],
    ["/skins", "/servers", false],
  ])("at %s the entry for %s is active: %s", (path, to, active) => {
    const link = renderAt(path, to);
    expect(link).toHaveAttribute("href", to);
    expect(link.classList.contains("active")).toBe(active);
    expect(link.classList.contains("nav-link")).toBe(true);
    if (active) expect(link).toHaveAttribute("aria-current", "page");
    else expect(link).not.toHaveAttribute("aria-current");
  });

  it("follows a plain left click inside the page", () => {
    const link = renderAt("/", "/servers");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 });
    fireEvent(link, click);
    expect(click.defaultPrevented).toBe(true);
    expect(screen.getByTestId("where")).toHaveTextContent("/servers");
    expect(link).toHaveClass("active");
  });

  it.each([
    ["Ctrl", { ctrlKey: true }],
    ["Shift", { shiftKey: true }],
    ["Meta", { metaKey: true }],
    ["Alt", { altKey: true }],
    ["the middle button", { button: 1 }],
  ])("leaves a click with %s to the web view", (_name, init) => {
    const link = renderAt("/", "/servers");
    const click = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
    // jsdom does not follow links, so an unhandled click changes nothing.
    fireEvent(link, click);
    expect(click.defaultPrevented).toBe(false);
    expect(screen.getByTestId("where")).toHaveTextContent("/");
    expect(link).not.toHaveClass("active");
  });
});
