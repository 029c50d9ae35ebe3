// Placeholder until the page lands; its owner replaces this file.
export function AccountsPage() {
  return null;
}
