import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { App } from "./App";
import { installBootGuards } from "./lib/bootGuards";
import { applyFontEndpoints } from "./lib/endpoints";

installBootGuards();
applyFontEndpoints();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
