// The current window's operations, used by the title bar and its drag region.
import { invoke } from "./core";

export function minimize(): Promise<void> {
  return invoke("plugin:window|minimize", { label: "main" });
}

export function toggleMaximize(): Promise<void> {
  return invoke("plugin:window|toggle_maximize", { label: "main" });
}

export function close(): Promise<void> {
  return invoke("plugin:window|close", { label: "main" });
}

export function startDragging(): Promise<void> {
  return invoke("plugin:window|start_dragging", { label: "main" });
}
