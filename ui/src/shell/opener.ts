// Opens an address with the system's default program (never inside the window).
import { invoke } from "./core";

export function openUrl(url: string): Promise<void> {
  return invoke("plugin:shell|open", { path: url });
}
