// The root: first loads, the application-long launch subscription and
// window watch, the language provider around the router, and the route table.
import { useEffect } from "react";
import { BrowserRouter, Route, Routes } from "react-router";
import { I18nProvider } from "./lib/i18n";
import { Layout } from "./components/layout/Layout";
import { HomePage } from "./pages/HomePage";
import { AccountsPage } from "./pages/AccountsPage";
import { ProfilesPage } from "./pages/ProfilesPage";
import { SkinsPage } from "./pages/SkinsPage";
import { ServersPage } from "./pages/ServersPage";
import { CosmeticsPage } from "./pages/CosmeticsPage";
import { SettingsPage } from "./pages/SettingsPage";
import { useAuthStore } from "./stores/useAuthStore";
import { useProfileStore } from "./stores/useProfileStore";
import { useSettingsStore } from "./stores/useSettingsStore";
import { useLaunchStore } from "./stores/useLaunchStore";
import { useWindowStore } from "./stores/useWindowStore";
import { useHeldSubscription } from "./lib/useHeldSubscription";

export function App() {
  useEffect(() => {
    // A failed start-up load leaves its store at its initial value.
    const quiet = (tag: string) => (error: unknown) => console.warn(`[${tag}] Load failed:`, error);
    void useAuthStore.getState().loadAccounts().catch(quiet("Accounts"));
    void useProfileStore.getState().loadProfiles().catch(quiet("Profiles"));
    void useSettingsStore.getState().loadSettings().catch(quiet("Settings"));
  }, []);

  // Held for the application's life, so a launch that ends while another
  // page is shown still ends in the store.
  useHeldSubscription(useLaunchStore.getState().setupListeners);
  // Whether anybody looks at the window, for as long as the page lives.
  useHeldSubscription(useWindowStore.getState().follow);

  return (
    <I18nProvider>
      <BrowserRouter>
        <Routes>
          <Route element={<Layout />}>
            <Route path="/" element={<HomePage />} />
            <Route path="/accounts" element={<AccountsPage />} />
            <Route path="/profiles" element={<ProfilesPage />} />
            <Route path="/skins" element={<SkinsPage />} />
            <Route path="/servers" element={<ServersPage />} />
            <Route path="/cosmetics" element={<CosmeticsPage />} />
            <Route path="/settings" element={<SettingsPage />} />
          </Route>
        </Routes>
      </BrowserRouter>
    </I18nProvider>
  );
}
