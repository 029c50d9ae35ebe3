// Placeholder until the page lands; its owner replaces this file.
export function SettingsPage() {
  return null;
}
