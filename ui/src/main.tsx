import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { invoke } from "./shell/core";

// Placeholder until the interface lands: it reaches every lazily loaded shell
// module so the build emits every file the shell serves.
function App() {
  return (
    <div id="fenro-ready">
      FenroClient
      <button onClick={() => void invoke("get_settings")}>settings</button>
      <button onClick={() => void import("./shell/window").then((w) => w.minimize())}>_</button>
      <button onClick={() => void import("./shell/dialog").then((d) => d.open())}>open</button>
      <button onClick={() => void import("./shell/opener").then((o) => o.openUrl("https://example.com"))}>link</button>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
