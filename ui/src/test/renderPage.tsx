// Renders a page the way the window shows it: with the texts of the chosen
// language and a router standing at the page's address.  `elsewhere` adds
// the other addresses a test may navigate to, each with what it shows there;
// `keys` leaves the language out, so the page shows its text keys.
import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes } from "react-router";
import { I18nProvider } from "../lib/i18n";

export interface PageOptions {
  path?: string;
  elsewhere?: Record<string, ReactNode>;
  keys?: boolean;
}

export function renderPage(page: ReactNode, { path = "/", elsewhere = {}, keys = false }: PageOptions = {}) {
  const routed = (
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={path} element={page} />
        {Object.entries(elsewhere).map(([at, element]) => (
          <Route key={at} path={at} element={element} />
        ))}
      </Routes>
    </MemoryRouter>
  );
  return render(keys ? routed : <I18nProvider>{routed}</I18nProvider>);
}
