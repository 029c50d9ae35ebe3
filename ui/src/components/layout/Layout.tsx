// The one frame every page renders in.
import { useEffect } from "react";
import { Outlet, useLocation } from "react-router";
import { BackgroundOrbs } from "./BackgroundOrbs";
import { CursorGlow } from "./CursorGlow";
import { Titlebar } from "./Titlebar";
import { UpdateBanner } from "./UpdateBanner";
import { Sidebar } from "./Sidebar";
import { PageErrorBoundary } from "./PageErrorBoundary";
import { useUpdateStore } from "../../stores/useUpdateStore";

export function Layout() {
  const location = useLocation();
  useEffect(() => {
    void useUpdateStore.getState().checkForUpdates();
  }, []);

  return (
    <div className="flex h-screen flex-col overflow-hidden" style={{ background: "var(--bg)" }}>
      <BackgroundOrbs />
      <CursorGlow />
      <Titlebar />
      <UpdateBanner />
      <div className="relative z-10 flex flex-1 overflow-hidden">
        <Sidebar />
        <main className="flex-1 overflow-y-auto p-6">
          <PageErrorBoundary resetKey={location.key}>
            <Outlet />
          </PageErrorBoundary>
        </main>
      </div>
    </div>
  );
}
