// Modpack import and export through the shell's file dialogs. The dialog
// module is a chunk of its own, loaded at first use.
import { invoke } from "../../lib/api";
import type { Profile } from "../../lib/types";
import { exportFileName } from "./editorOptions";

export const IMPORT_FILTERS = [
  { name: "All Modpacks", extensions: ["mrpack", "fenropack", "kestrelpack", "zip"] },
  { name: "Modrinth (.mrpack)", extensions: ["mrpack"] },
  { name: "FenroClient (.fenropack)", extensions: ["fenropack"] },
  { name: "Kestrel (.kestrelpack / .zip)", extensions: ["kestrelpack", "zip"] },
];

export const EXPORT_FILTERS = [
  { name: "FenroClient (.fenropack)", extensions: ["fenropack"] },
  { name: "Modrinth (.mrpack)", extensions: ["mrpack"] },
];

/** Asks for an archive and imports it; the new profile, or null when the user cancelled. Rejects with the error text. */
export async function importModpack(): Promise<Profile | null> {
  const dialog = await import("../../shell/dialog");
  const path = await dialog.open({ title: "Import Modpack", filters: IMPORT_FILTERS });
  if (typeof path !== "string") return null;
  return invoke("import_mrpack", { filePath: path });
}

/** Asks where to write the profile's archive and writes it; false when the user cancelled. Rejects with the error text. */
export async function exportModpack(profile: Profile): Promise<boolean> {
  const dialog = await import("../../shell/dialog");
  const path = await dialog.save({
    title: "Export Modpack",
    defaultPath: exportFileName(profile.name),
    filters: EXPORT_FILTERS,
  });
  if (typeof path !== "string") return false;
  await invoke("export_mrpack", { profileId: profile.id, exportPath: path });
  return true;
}
