// Browser behaviour that would break the feel of a desktop program is turned
// off before the interface renders: the context menu, find/print/view-source
// and reload keys, and dragging of images, links and selections.

/** Whether a key press has its default prevented (it still reaches the page's own handlers). */
export function isBlockedKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "shiftKey">): boolean {
  const { key, ctrlKey, shiftKey } = event;
  if (key === "F12") return false;
  if (ctrlKey && shiftKey && (key === "I" || key === "i")) return false;
  const lower = key.toLowerCase();
  if (ctrlKey && ["f", "p", "g", "u"].includes(lower)) return true;
  if (key === "F5" || key === "F7") return true;
  if (ctrlKey && lower === "r") return true;
  return false;
}

/** Puts the three guards on the document; the returned function removes them. */
export function installBootGuards(target: Document = document): () => void {
  const preventDefault = (event: Event) => event.preventDefault();
  const onKey = (event: KeyboardEvent) => {
    if (isBlockedKey(event)) event.preventDefault();
  };
  target.addEventListener("contextmenu", preventDefault);
  target.addEventListener("keydown", onKey);
  target.addEventListener("dragstart", preventDefault);
  return () => {
    target.removeEventListener("contextmenu", preventDefault);
    target.removeEventListener("keydown", onKey);
    target.removeEventListener("dragstart", preventDefault);
  };
}
